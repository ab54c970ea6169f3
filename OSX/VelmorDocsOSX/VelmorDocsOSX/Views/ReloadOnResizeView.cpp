#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/ReloadOnResizeView.h"

ReloadOnResizeView::ReloadOnResizeView(QWidget* parent) : QWidget(parent) {}

void ReloadOnResizeView::paintEvent(QPaintEvent*)
{
    reportSizeIfChanged();
}

void ReloadOnResizeView::resizeEvent(QResizeEvent*)
{
    // Children that cover the whole view (a scroll area) keep it from ever
    // being drawn, so a new size is told as it arrives too.
    reportSizeIfChanged();
}

void ReloadOnResizeView::reportSizeIfChanged()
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
