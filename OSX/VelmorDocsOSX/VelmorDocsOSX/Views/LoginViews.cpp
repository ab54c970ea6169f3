/*
 * Paints the login and welcome screens' backgrounds in layers, later fills lying over earlier
 * ones. Each paintEvent builds its shapes from the widget's current size.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/LoginViews.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/ImageLoader.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/FlippedDrawing.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

LoginView::LoginView(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(false);
}

void LoginView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF bounds = rect();
    // Looked up once, at the first paint, and kept from then on; if that gives no image, later
    // paints use the plain colour too.
    static const std::optional<QImage> background = ImageLoader::transformedValue(std::string("Background"));
    if (background && !background->isNull()) {
        painter.fillRect(bounds, QBrush(*background));
    } else {
        painter.fillRect(bounds, QColor(58, 66, 79));
    }
    // With a height of 600 the top comes to 600 - 590 - 10 = 0.
    const QRectF band = FlippedDrawing::fromBottom(height(), 0, height() - 10, width(), 10);
    painter.fillRect(band, FlippedDrawing::downwards(band, QColor::fromRgbF(0, 0, 0, 0.2), QColor::fromRgbF(0, 0, 0, 0)));
    painter.fillRect(bounds, FlippedDrawing::downwards(bounds, QColor::fromRgbF(0, 0, 0, 0), QColor::fromRgbF(1, 1, 1, 0.1)));
}

LoginDialogView::LoginDialogView(QWidget* parent) : QWidget(parent) {}

void LoginDialogView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The inset of 10 leaves room for the shadow, which reaches 5 beyond the panel.
    const QRectF panel = QRectF(rect()).adjusted(10, 10, -10, -10);
    path.addRoundedRect(panel, 5, 5);
    // A shadow of blur 5 around the panel, drawn (an effect would also
    // render every child through it).
    for (int spread = 5; spread >= 1; --spread) {
        // The rings overlap: the outermost strip gets one coat of 0.07, the strip next to the
        // panel five, about 0.30 in all.
        QPainterPath ring;
        ring.addRoundedRect(panel.adjusted(-spread, -spread, spread, spread), 5 + spread, 5 + spread);
        painter.fillPath(ring, QColor::fromRgbF(0, 0, 0, 0.07));
    }
    painter.fillPath(path, FlippedDrawing::downwards(panel, QColor::fromHsvF(0, 0, 0.95), QColor::fromHsvF(0, 0, 0.75)));
}

WelcomeViewControllerView::WelcomeViewControllerView(QWidget* parent) : QWidget(parent) {}

void WelcomeViewControllerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF bounds = rect();
    painter.fillRect(bounds, FlippedDrawing::downwards(bounds, QColor::fromHsvF(1, 0, 1), QColor::fromHsvF(1, 0, 0.9)));
    // In a view 500 high the grey line is at 447 from the top and the white one right below it at
    // 448.
    painter.fillRect(FlippedDrawing::fromBottom(height(), 0, 52, width(), 1), FlippedDrawing::grey(0.8));
    painter.fillRect(FlippedDrawing::fromBottom(height(), 0, 51, width(), 1), Qt::white);
}
