#pragma once
// Drawing in Qt's y-down coordinates from measures given y-up (origin at the
// bottom left, as the views' looks are described): top and bottom swap, and
// a shadow offset (x, y) becomes (x, -y).
//
// Threads: the GUI thread only.

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QLinearGradient>

namespace FlippedDrawing {

// The rectangle (x, y, w, h) measured up from the bottom of a view of the
// height, in y-down coordinates.
inline QRectF fromBottom(qreal viewHeight, qreal x, qreal y, qreal w, qreal h)
{
    return QRectF(x, viewHeight - y - h, w, h);
}

inline QPointF shadowOffset(qreal x, qreal y)
{
    return QPointF(x, -y);
}

// From the colour at the top to the one at the bottom (an angle of 270).
inline QLinearGradient downwards(const QRectF& area, const QColor& top, const QColor& bottom)
{
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    return gradient;
}

inline QColor grey(qreal level, qreal alpha = 1.0)
{
    return QColor::fromRgbF(level, level, level, alpha);
}

} // namespace FlippedDrawing
