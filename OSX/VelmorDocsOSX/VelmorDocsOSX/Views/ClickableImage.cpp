/*
 * Tells a single click from a double click by counting presses and delaying the single-click
 * action. A press sets the count, the release after a first press starts a one-shot timer, and a
 * double click stops that timer and opens the item directly.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/ClickableImage.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QStyleHints>
#include <QtCore/QTimer>

ClickableImage::ClickableImage(QWidget* parent) : QLabel(parent) {}

void ClickableImage::countPress()
{
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    // With an interval of 400 ms, a press 300 ms after the last one raises the count from 1 to 2,
    // while one after 500 ms starts again at 1. The first press ever finds no valid time and also
    // gives 1.
    clickCount_ = lastPress_.isValid() && lastPress_.elapsed() <= interval ? clickCount_ + 1 : 1;
    lastPress_.start();
}

void ClickableImage::mousePressEvent(QMouseEvent* event)
{
    countPress();
    QLabel::mousePressEvent(event);
}

void ClickableImage::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second click: Qt may or may not have sent its press before, and
    // the base would count it as a press once more. It opens at once.
    event->accept();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // The release that follows sees 2, not 1, and so starts no new timer.
    clickCount_ = 2;
    lastPress_.start();
    if (timer_) {
        timer_->stop();
        timer_->deleteLater();
    }
    if (const auto delegate = delegate_.lock()) {
        delegate->openAction(this);
    }
}

void ClickableImage::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (clickCount_ == 1) {
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, [this, timer] {
            if (const auto delegate = delegate_.lock()) {
                delegate->showQuickLookAction(timer);
            }
            timer->deleteLater();
        });
        timer->start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
        timer_ = timer;
    }
}
