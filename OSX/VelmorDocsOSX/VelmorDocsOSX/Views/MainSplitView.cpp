/*
 * Lays out two panes side by side with a drawn divider and fits their minimum widths to the room
 * there is. setPaneMinimumWidth records what a pane wants, and shareWidth turns those wishes into
 * the widgets' actual minimums, again at each resize. minimumSizeHint reports the full wishes, not
 * the reduced widths.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/MainSplitView.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/ImageLoader.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/FlippedDrawing.h"

#include <QtGui/QPainter>
#include <QtGui/QResizeEvent>

#include <algorithm>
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
            // For a height of 600 the image covers 285 to 295 from the top; trunc keeps the offset
            // whole at odd heights.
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

void MainSplitView::setPaneMinimumWidth(int pane, int width)
{
    minimums_.at(std::size_t(pane)) = std::max(MinimumPaneWidth, width);
    shareWidth(this->width());
    // The minimum size hint depends on this value, so the parent layout is told to ask again.
    updateGeometry();
}

QSize MainSplitView::minimumSizeHint() const
{
    QSize hint = QSplitter::minimumSizeHint();
    hint.setWidth(std::max(hint.width(), minimums_[0] + minimums_[1] + handleWidth()));
    return hint;
}

void MainSplitView::resizeEvent(QResizeEvent* event)
{
    // Comes before the base class, which lays the panes out by these minimums.
    shareWidth(event->size().width());
    QSplitter::resizeEvent(event);
}

// A pane is never laid out narrower than its minimum, so panes whose
// minimums exceed the room would stand over each other and the divider.
void MainSplitView::shareWidth(int width)
{
    // Before setPanes there is nothing to size; a recorded minimum waits for a later call.
    if (count() < 2) {
        return;
    }
    const int room = std::max(0, width - handleWidth());
    const int wanted = minimums_[0] + minimums_[1];
    for (int pane = 0; pane < 2; ++pane) {
        const int own = minimums_[std::size_t(pane)];
        // Minimums of 200 and 300 in a room of 400 become 160 and 240. The division rounds down,
        // so the two never exceed the room, and it runs only when wanted is above room, hence not
        // zero.
        widget(pane)->setMinimumWidth(room >= wanted ? own : room * own / wanted);
    }
}

QSplitterHandle* MainSplitView::createHandle()
{
    return new MainSplitViewHandle(orientation(), this);
}
