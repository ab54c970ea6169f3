#pragma once
// QtMainRunLoopDriver: lets Qt's event loop on the GUI thread turn the main
// run loop (Halvik::MainRunLoop). wakeUp(), from any thread, queues at most
// one turn on the GUI thread (a queued call to the driver's Qt object); a
// turn runs MainRunLoop::runOnce() and re-arms one single-shot QTimer for the
// loop's next timer, so timers need no wake-up of their own. While a
// ModalRunGuard is held a turn runs less: under a message box nothing, under
// a live modal window a modal turn (the default-mode timers wait).
//
// Whoever makes the QApplication installs the driver after it and uninstalls
// it before destroying it; the core and the utility library never see Qt.
//
// Threads: install(), uninstall() and wakeInstalled() on the GUI thread;
// wakeUp() from any thread.

#include "Halvik/Async/MainRunLoop.h"

#include <atomic>
#include <memory>

class QObject;
class QTimer;

namespace Pontrel {

class QtMainRunLoopDriver : public Halvik::MainRunLoop::Driver,
                            public std::enable_shared_from_this<QtMainRunLoopDriver> {
public:
    // Makes the driver, installs it on the shared main loop and queues a
    // first turn for work posted before. Needs the QApplication.
    static std::shared_ptr<QtMainRunLoopDriver> install();
    // Takes the installed driver off the main loop; the loop is then turned
    // by whoever calls run(), runUntil() or runOnce().
    static void uninstall();
    // Queues a turn of the installed driver, if any (a guard was released).
    static void wakeInstalled();

    // Use install(): it connects the timer to the shared driver.
    QtMainRunLoopDriver();
    ~QtMainRunLoopDriver() override;
    QtMainRunLoopDriver(const QtMainRunLoopDriver&) = delete;
    QtMainRunLoopDriver& operator=(const QtMainRunLoopDriver&) = delete;

    void wakeUp() override;

private:
    void turn();
    void armTimer(Halvik::MainRunLoop::RunMode mode);

    QObject* context_;   // lives on the GUI thread; queued turns go to it
    QTimer* nextTimer_;  // child of context_
    std::atomic<bool> turnQueued_{false};
};

} // namespace Pontrel
