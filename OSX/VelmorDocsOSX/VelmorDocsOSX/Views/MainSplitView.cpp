#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/MainSplitView.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/ImageLoader.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/FlippedDrawing.h"

#include <QtGui/QPainter>

#include <cmath>

namespace {

class MainSplitViewHandle : public QSplitterHandle {
public:
    MainSplitViewHandle(Qt::Orientation orientation, QSplitter* parent) : QSplitterHandle(orientation, parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const qreal w = width();
        const qreal h = height();
        painter.fillRect(rect(), FlippedDrawing::grey(0.12));
        painter.fillRect(QRectF(0, 0, 1, h), FlippedDrawing::grey(1.0, 0.1));
        painter.fillRect(QRectF(w - 1, 0, 1, h), FlippedDrawing::grey(0.0));
        if (const auto hint = ImageLoader::transformedValue(std::string("pane_splitter_hint"))) {
            painter.drawImage(FlippedDrawing::fromBottom(h, 0, std::trunc(h / 2 + 5), 10, 10), *hint);
        }
    }
};

} // namespace

MainSplitView::MainSplitView(QWidget* parent) : QSplitter(Qt::Horizontal, parent)
{
    setChildrenCollapsible(false);
    setHandleWidth(1);
}

void MainSplitView::setPanes(QWidget* first, QWidget* second)
{
    for (QWidget* pane : {first, second}) {
        pane->setMinimumWidth(MinimumPaneWidth);
        addWidget(pane);
    }
    // The first pane takes every change of the window's width.
    setStretchFactor(0, 1);
    setStretchFactor(1, 0);
}

QSplitterHandle* MainSplitView::createHandle()
{
    return new MainSplitViewHandle(orientation(), this);
}
