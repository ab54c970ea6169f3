/*
 * Draws labels with a shadow, panels, separators and action buttons by hand. Positions are given
 * from the bottom edge and turned into y-down rectangles by FlippedDrawing, and each paintEvent
 * works from the current size, so no geometry is kept between paints. Order carries the look:
 * shadows go under text, and translucent lines go over the fills they tint. Where the base class
 * paints as well, the local painter has to end before the base is called.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/DrawnViews.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/FlippedDrawing.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QStyle>

namespace {

// The label's text in the colour at the offset, under the text itself.
void drawLabelShadow(QLabel& label, const QColor& colour, QPointF offset)
{
    // The painter ends when this function returns, which leaves the label free for the base's own
    // painter: Qt allows one active painter on a widget at a time.
    QPainter painter(&label);
    const QRect area = label.contentsRect().translated(offset.toPoint());
    painter.setPen(colour);
    // Takes over the label's alignment and word wrap so that the shadow breaks into the same lines
    // as the text above it.
    painter.drawText(area, static_cast<int>(label.alignment()) | (label.wordWrap() ? Qt::TextWordWrap : 0),
                     label.text());
}

} // namespace

ShadowLabel::ShadowLabel(QWidget* parent, const QColor& shadow) : QLabel(parent), shadow_(shadow) {}

QPointF ShadowLabel::shadowOffset()
{
    return FlippedDrawing::shadowOffset(1, -1);
}

void ShadowLabel::paintEvent(QPaintEvent* event)
{
    drawLabelShadow(*this, shadow_, shadowOffset());
    QLabel::paintEvent(event);
}

DarkShadowLabel::DarkShadowLabel(QWidget* parent) : QLabel(parent) {}

void DarkShadowLabel::paintEvent(QPaintEvent* event)
{
    drawLabelShadow(*this, FlippedDrawing::grey(0.0), FlippedDrawing::shadowOffset(-1, 1));
    QLabel::paintEvent(event);
}

WarningView::WarningView(QWidget* parent) : QWidget(parent) {}

void WarningView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    // The shadow (blur 3) as a few widening, fainter rings around the offset shape.
    const QPointF offset = FlippedDrawing::shadowOffset(1, -1);
    // Runs from the widest, faintest ring inwards: ring 3 is inset by 1 with radius 13 and opacity
    // 0.125, ring 1 by 3 with radius 11 and opacity 0.25. Each ring is a filled shape, so the
    // opacities add up towards the middle and the edge looks soft.
    for (int ring = 3; ring >= 1; --ring) {
        QPainterPath blur;
        blur.addRoundedRect(bounds.adjusted(4 - ring, 4 - ring, ring - 4, ring - 4).translated(offset), 10 + ring,
                            10 + ring);
        painter.fillPath(blur, FlippedDrawing::grey(0.0, 0.5 / (ring + 1)));
    }
    QPainterPath under;
    under.addRoundedRect(bounds.adjusted(4, 4, -4, -4), 10, 10);
    painter.fillPath(under, FlippedDrawing::grey(0.0));
    QPainterPath panel;
    const QRectF inner = bounds.adjusted(3, 3, -3, -3);
    panel.addRoundedRect(inner, 10, 10);
    // Hue 0 at full saturation is red; the falling value darkens it from half to 0.4 of full
    // brightness down the panel.
    painter.fillPath(panel, FlippedDrawing::downwards(inner, QColor::fromHsvF(0.0, 1.0, 0.5), QColor::fromHsvF(0.0, 1.0, 0.4)));
}

ServerSectionView::ServerSectionView(QWidget* parent) : QWidget(parent) {}

void ServerSectionView::paintEvent(QPaintEvent* event)
{
    {
        // This block exists to end the painter before QWidget::paintEvent runs.
        QPainter painter(this);
        const qreal h = height();
        painter.fillRect(rect(), FlippedDrawing::grey(1.0, 0.4));
        // In a view 40 high the light line lies at y 38 and the dark one at y 37, leaving the last
        // row with the plain wash.
        painter.fillRect(FlippedDrawing::fromBottom(h, 0, 1, width(), 1), FlippedDrawing::grey(1.0, 0.6));
        painter.fillRect(FlippedDrawing::fromBottom(h, 0, 2, width(), 1), FlippedDrawing::grey(0.0, 0.1));
    }
    QWidget::paintEvent(event);
}

LeftMenuView::LeftMenuView(QWidget* parent) : QWidget(parent) {}

void LeftMenuView::paintEvent(QPaintEvent* event)
{
    // Height minus one, measured from the bottom, is the topmost row, y 0. A repaint that does not
    // touch it has nothing to draw.
    const QRectF top = FlippedDrawing::fromBottom(height(), 0, height() - 1, width(), 1);
    if (!event->rect().intersects(top.toAlignedRect())) {
        return;
    }
    QPainter painter(this);
    painter.fillRect(top, FlippedDrawing::grey(0.0, 0.1));
}

PanelView::PanelView(QWidget* parent) : QWidget(parent) {}

void PanelView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF bounds = QRectF(rect());
    // Both stops are the same grey, the lower one with zero opacity, so the panel fades into what
    // lies behind it.
    painter.fillRect(bounds, FlippedDrawing::downwards(bounds, FlippedDrawing::grey(0.2), FlippedDrawing::grey(0.2, 0.0)));
    // Source mode replaces the pixels already there, so the top line shows its own grey without a
    // mix of the gradient.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(FlippedDrawing::fromBottom(bounds.height(), bounds.x(), bounds.height() - 1, bounds.width(), 1), FlippedDrawing::grey(0.28));
}

ActionButton::ActionButton(QWidget* parent) : QWidget(parent) {}

void ActionButton::paintEvent(QPaintEvent*)
{
    // The resize comes before the painter is created, and width() below then gives the parent's
    // width. Once the two match, later paints skip it.
    if (parentWidget() && width() != parentWidget()->width()) {
        resize(parentWidget()->width(), height());
    }
    QPainter painter(this);
    const qreal h = height();
    painter.fillRect(FlippedDrawing::fromBottom(h, 0, 2, width(), 1), FlippedDrawing::grey(0.0, 0.26));
    painter.fillRect(FlippedDrawing::fromBottom(h, 0, 1, width(), 1), FlippedDrawing::grey(1.0, 0.15));
}

ActionButtonButton::ActionButtonButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
}

QSize ActionButtonButton::sizeHint() const
{
    QFont font;
    font.setPointSizeF(13);
    // 52 points hold the icon and its margins, and 12 follow the title: a title 60 wide gives 124
    // by 32. The font must stay the same as in paintEvent, or the measured width no longer fits
    // the drawn text.
    return QSize(52 + QFontMetrics(font).horizontalAdvance(text()) + 12, 32);
}

void ActionButtonButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const qreal h = height();
    if (!icon().isNull()) {
        // At the hinted height of 32 the icon spans y 4 to 28 and x 20 to 44, which leaves 8
        // points before the title at 52.
        const QRect square = FlippedDrawing::fromBottom(h, 20, 4, 24, 24).toRect();
        icon().paint(&painter, square);
    }
    QFont font;
    font.setPointSizeF(13);
    painter.setFont(font);
    // The area starts at the top and stops 6 points above the bottom. With a height of 32 it is 26
    // high, so the title centres on y 13, 3 points above the button's middle.
    const QRectF titleArea = FlippedDrawing::fromBottom(h, 52, 6, width() - 52, h - 6);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter;
    painter.setPen(FlippedDrawing::grey(0.0));
    painter.drawText(titleArea.translated(FlippedDrawing::shadowOffset(-1, 1)), flags, text());
    painter.setPen(FlippedDrawing::grey(1.0));
    painter.drawText(titleArea, flags, text());
}

ButtonTableCellView::ButtonTableCellView(QWidget* parent) : QWidget(parent) {}

void ButtonTableCellView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF bounds(0, 0, width(), height());
    const qreal h = height();
    painter.fillRect(bounds, FlippedDrawing::downwards(bounds, FlippedDrawing::grey(0.87), FlippedDrawing::grey(0.8)));
    // In a cell 24 high the light line lies at y 0 and the dark one at y 23. Both are translucent
    // and tint the gradient, so they must follow it.
    painter.fillRect(FlippedDrawing::fromBottom(h, 0, h - 1, width(), 1), FlippedDrawing::grey(1.0, 0.8));
    painter.fillRect(FlippedDrawing::fromBottom(h, 0, 0, width(), 1), FlippedDrawing::grey(0.0, 0.14));
}
