/*
 * Fills a rounded rectangle and strokes it twice, the second outline shifted up by one, all worked
 * out from the widget's current size on each paint.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/QVAlertInfoPanelView.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/FlippedDrawing.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

QVAlertInfoPanelView::QVAlertInfoPanelView(QWidget* parent) : QWidget(parent) {}

void QVAlertInfoPanelView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    // Inset by half a point, one point lower, measured from the bottom.
    const QRectF panel = FlippedDrawing::fromBottom(bounds.height(), 0.5, 0.5, bounds.width() - 1, bounds.height() - 2);
    QPainterPath shape;
    shape.addRoundedRect(panel, 10, 10);
    painter.fillPath(shape, FlippedDrawing::grey(1.0, 0.3));
    painter.strokePath(shape, QPen(FlippedDrawing::grey(1.0, 0.3), 1));
    QPainterPath above;
    // In a widget 100 high the panel is 98 high with its top at 1.5, so the shifted outline starts
    // at 0.5 and still fits inside.
    above.addRoundedRect(panel.translated(0, -1), 10, 10);
    painter.strokePath(above, QPen(FlippedDrawing::grey(0.0, 0.2), 1));
}
