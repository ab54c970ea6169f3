#pragma once
// Answers a modal window of the class T from inside its own modal run: a Qt
// timer looks for it every few milliseconds and calls the answer once when
// it is the active modal window, then stops (also after the time-out).

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <functional>

namespace VelmorTest {

template <class T>
void whenModalWindowOpens(std::function<void(T&)> answer, int timeoutMs = 30000)
{
    auto* watch = new QTimer(qApp);
    auto* since = new QElapsedTimer;
    since->start();
    QObject::connect(watch, &QTimer::timeout, watch, [watch, since, answer = std::move(answer), timeoutMs] {
        auto* window = dynamic_cast<T*>(QApplication::activeModalWidget());
        if (window && window->isVisible()) {
            watch->stop();
            answer(*window);
        } else if (since->elapsed() < timeoutMs) {
            return;
        }
        watch->stop();
        watch->deleteLater();
        delete since;
    });
    watch->start(10);
}

} // namespace VelmorTest
