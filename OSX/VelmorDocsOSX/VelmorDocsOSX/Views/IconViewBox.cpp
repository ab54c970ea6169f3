/*
 * Draws a selection frame that setSelected turns on or off by storing the flag and asking for a
 * repaint.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/IconViewBox.h"

#include <QtGui/QPainter>
#include <QtGui/QPalette>

IconViewBox::IconViewBox(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconViewBox::setSelected(bool selected)
{
    selected_ = selected;
    update();
}

void IconViewBox::paintEvent(QPaintEvent*)
{
    if (!selected_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    // Inset by 1 so that the 2-wide pen, centred on the edge, stays inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
}
