#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/WhiteToolbarButton.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/FlippedDrawing.h"

#include <QtGui/QPainter>

#include <cmath>

WhiteToolbarButton::WhiteToolbarButton(QWidget* parent) : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

QPointF WhiteToolbarButton::titleOrigin(const QRectF& bounds, const QSizeF& titleSize)
{
    const qreal x = std::floor(bounds.x() + bounds.width() / 2 - titleSize.width() / 2);
    return FlippedDrawing::fromBottom(bounds.height(), x, 5, titleSize.width(), titleSize.height()).topLeft() +
           QPointF(0, bounds.y());
}

QFont WhiteToolbarButton::titleFont()
{
    QFont font;
    font.setPointSizeF(13);
    return font;
}

QColor WhiteToolbarButton::titleColour() const
{
    return highlighted_ ? QColor(Qt::white) : FlippedDrawing::grey(0.9);
}

QSize WhiteToolbarButton::sizeHint() const
{
    const QFontMetrics metrics(titleFont());
    return QSize(metrics.horizontalAdvance(text()) + 20, metrics.height() + 10);
}

void WhiteToolbarButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    highlighted_ = true;
    update();
}

void WhiteToolbarButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    highlighted_ = false;
    update();
}

void WhiteToolbarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(titleFont());
    const QFontMetricsF metrics(painter.font());
    const QString title = metrics.elidedText(text(), Qt::ElideRight, width());
    const QSizeF size(metrics.horizontalAdvance(title), metrics.height());
    const QRectF place(titleOrigin(QRectF(rect()), size), size);
    painter.setPen(Qt::black);
    painter.drawText(place.translated(FlippedDrawing::shadowOffset(-1, 1)), Qt::AlignLeft | Qt::AlignTop, title);
    painter.setPen(titleColour());
    painter.drawText(place, Qt::AlignLeft | Qt::AlignTop, title);
}
