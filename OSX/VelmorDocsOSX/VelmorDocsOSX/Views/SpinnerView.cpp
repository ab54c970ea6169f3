#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/SpinnerView.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QPainter>

#include <algorithm>

SpinnerView::SpinnerView(QWidget* parent) : QWidget(parent), timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("progressIndicatorLayer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_->setInterval(kStepMs);
    connect(timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % kSpokes;
        update();
    });
    if (parent) {
        // Follows the container's size, as an autoresizing layer would.
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    raise();
}

void SpinnerView::startAnimation()
{
    timer_->start();
}

void SpinnerView::stopAnimation()
{
    timer_->stop();
    update();
}

bool SpinnerView::isAnimating() const
{
    return timer_->isActive();
}

bool SpinnerView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void SpinnerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    if (side <= 0) {
        return;
    }
    painter.translate(width() / 2.0, height() / 2.0);
    const qreal outer = side * 0.42;
    const qreal inner = side * 0.2;
    QPen pen(Qt::white);
    pen.setWidthF(std::max<qreal>(2.0, side * 0.08));
    pen.setCapStyle(Qt::RoundCap);
    for (int spoke = 0; spoke < kSpokes; ++spoke) {
        // The leading spoke is opaque, the ones behind it fade.
        const int behind = (step_ - spoke + kSpokes) % kSpokes;
        QColor colour(Qt::white);
        colour.setAlphaF(isAnimating() ? 1.0 - behind * (0.8 / kSpokes) : 0.35);
        pen.setColor(colour);
        painter.setPen(pen);
        painter.save();
        painter.rotate(spoke * 360.0 / kSpokes);
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer));
        painter.restore();
    }
}
