/*
 * Draws a list's separator row as two stacked lines and passes the wheel from one scroll area to
 * another.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/HelperViews.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>

std::array<SeparatorCell::Line, 2> SeparatorCell::lines(const QRectF& frame)
{
    // The pair is 2 high: a frame at y 0 with height 20 gives 0 + 9 + 0.5, so the lines start at
    // 9.5 and 10.5.
    const double top = frame.y() + (frame.height() - 2) * 0.5 + 0.5;
    return {{{QRectF(frame.x(), top, frame.width(), 1), QColor::fromRgbF(0.349f, 0.6f, 0.898f, 0.6f)},
             {QRectF(frame.x(), top + 1, frame.width(), 1), QColor::fromRgbF(0.976f, 1.0f, 1.0f, 1.0f)}}};
}

void SeparatorCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    for (const Line& line : lines(QRectF(option.rect))) {
        painter->fillRect(line.rect, line.colour);
    }
}

void QVForwardingScrollView::wheelEvent(QWheelEvent* event)
{
    // Never scrolls itself: the wheel is the receiver's, or nobody's.
    event->accept();
    // A QPointer reads as null once the receiver is destroyed, and the wheel is then dropped.
    if (receiver_) {
        QWheelEvent forwarded(event->position(), event->globalPosition(), event->pixelDelta(), event->angleDelta(),
                              event->buttons(), event->modifiers(), event->phase(), event->inverted());
        QCoreApplication::sendEvent(receiver_->viewport(), &forwarded);
    }
}
