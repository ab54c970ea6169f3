#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/ReloadOnResizeView.h"

ReloadOnResizeView::ReloadOnResizeView(QWidget* parent) : QWidget(parent) {}

void ReloadOnResizeView::paintEvent(QPaintEvent*)
{
    if (width() == width_ && height() == height_) {
        return;
    }
    width_ = width();
    height_ = height();
    if (const auto delegate = delegate_.lock()) {
        delegate->resize();
    }
}
