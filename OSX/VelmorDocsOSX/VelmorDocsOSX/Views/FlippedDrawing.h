#pragma once
// Drawing in Qt's y-down coordinates from measures given y-up (origin at the
// bottom left, as the views' looks are described): top and bottom swap, and
// a shadow offset (x, y) becomes (x, -y).
//
// Threads: the GUI thread only.

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QColor>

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

inline QColor grey(qreal level, qreal alpha = 1.0)
{
    return QColor::fromRgbF(level, level, level, alpha);
}

} // namespace FlippedDrawing
