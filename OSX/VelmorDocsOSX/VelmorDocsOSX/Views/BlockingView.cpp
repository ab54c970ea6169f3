/*
 * Swallows input by accepting each event and not calling the base handler, because QWidget's own
 * handlers ignore most input and an ignored event goes on to the parent widget. The one way out is
 * the open hook, run from the double-click handler.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/BlockingView.h"

#include <QtGui/QContextMenuEvent>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>

BlockingView::BlockingView(QWidget* parent) : QWidget(parent)
{
    // Transparent: nothing painted, yet every pointer event lands here.
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    // Focus by click or Tab is what makes key presses arrive here.
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setMouseTracking(true);
}

void BlockingView::mousePressEvent(QMouseEvent* event) { event->accept(); }
void BlockingView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void BlockingView::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

void BlockingView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (allowDoubleClick && event->button() == Qt::LeftButton && openCurrentItem) {
        openCurrentItem();
    }
}

void BlockingView::wheelEvent(QWheelEvent* event) { event->accept(); }
void BlockingView::keyPressEvent(QKeyEvent* event) { event->accept(); }
void BlockingView::keyReleaseEvent(QKeyEvent* event) { event->accept(); }
// A drag must be accepted on entry, or Qt sends this widget no move or drop events for it.
void BlockingView::dragEnterEvent(QDragEnterEvent* event) { event->acceptProposedAction(); }
void BlockingView::dragMoveEvent(QDragMoveEvent* event) { event->acceptProposedAction(); }
void BlockingView::dropEvent(QDropEvent* event) { event->setDropAction(Qt::IgnoreAction); event->accept(); }
void BlockingView::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }
