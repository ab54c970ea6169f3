/*
 * Paints the backgrounds of the window's areas and gives two labels their shadow colours. Each
 * paintEvent fills the whole widget first and then lays strips and lines over it, since later
 * fills cover or tint earlier ones. Positions measured from the bottom edge go through
 * FlippedDrawing to become y-down rectangles.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/DecorativeViews.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/ImageLoader.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/FlippedDrawing.h"

#include <QtGui/QPainter>

#include <optional>
#include <string>

LightShadowLabel::LightShadowLabel(QWidget* parent) : ShadowLabel(parent, FlippedDrawing::grey(0.9)) {}

LightLightShadowLabel::LightLightShadowLabel(QWidget* parent) : ShadowLabel(parent, Qt::white) {}

QVBrowserBackground::QVBrowserBackground(QWidget* parent) : QWidget(parent) {}

QRectF QVBrowserBackground::shadowStrip(const QRectF& bounds)
{
    return QRectF(bounds.x(), bounds.y(), 5, bounds.height());
}

QRectF QVBrowserBackground::edgeLine(const QRectF& bounds)
{
    return QRectF(bounds.x(), bounds.y(), 1, bounds.height());
}

void QVBrowserBackground::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF bounds = rect();
    painter.fillRect(bounds, Qt::white);
    const QRectF strip = shadowStrip(bounds);
    // The gradient runs between the strip's top corners, so it changes only from left to right and
    // has faded out fully at the fifth point.
    QLinearGradient across(strip.topLeft(), strip.topRight());
    across.setColorAt(0, FlippedDrawing::grey(0, 0.06));
    across.setColorAt(1, FlippedDrawing::grey(0, 0));
    painter.fillRect(strip, across);
    painter.fillRect(edgeLine(bounds), FlippedDrawing::grey(0, 0.2));
}

SearchHeaderView::SearchHeaderView(QWidget* parent) : QWidget(parent) {}

QRectF SearchHeaderView::bottomLine(const QRectF& bounds)
{
    // In a view 40 high this is the row at y 39.
    return FlippedDrawing::fromBottom(bounds.height(), 0, 0, bounds.width(), 1);
}

void SearchHeaderView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF bounds = rect();
    painter.fillRect(bounds, FlippedDrawing::downwards(bounds, Qt::white, FlippedDrawing::grey(0.9)));
    painter.fillRect(bottomLine(bounds), FlippedDrawing::grey(0.8));
}

MainWindowColorBackground::MainWindowColorBackground(QWidget* parent) : QWidget(parent) {}

QPointF MainWindowColorBackground::patternOrigin(const QRectF& bounds)
{
    // Measured up the page the phase is the frame's height; down it, the
    // top edge.
    return FlippedDrawing::fromBottom(bounds.height(), 0, bounds.height(), 0, 0).topLeft();
}

void MainWindowColorBackground::paintEvent(QPaintEvent*)
{
    // Loaded on the first paint and shared by all views of this class. A failed load is kept too,
    // so the plain colour below is then used until the program ends.
    static const std::optional<QImage> pattern = ImageLoader::transformedValue(std::string("Background"));
    QPainter painter(this);
    const QRectF bounds = rect();
    if (!pattern || pattern->isNull()) {
        painter.fillRect(bounds, QColor(58, 66, 79));
        return;
    }
    // Must be set before the fill, because the painter places the tiles from its brush origin.
    painter.setBrushOrigin(patternOrigin(bounds));
    painter.fillRect(bounds, QBrush(*pattern));
}
