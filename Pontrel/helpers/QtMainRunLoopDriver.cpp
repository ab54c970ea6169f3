#include "Pontrel/helpers/QtMainRunLoopDriver.h"

#include "Pontrel/helpers/ModalRunGuard.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <algorithm>
#include <chrono>
#include <climits>

namespace Pontrel {

namespace {
// The installed driver; set and read on the GUI thread only.
std::shared_ptr<QtMainRunLoopDriver>& installedDriver()
{
    static auto* driver = new std::shared_ptr<QtMainRunLoopDriver>();
    return *driver;
}
} // namespace

std::shared_ptr<QtMainRunLoopDriver> QtMainRunLoopDriver::install()
{
    auto driver = std::make_shared<QtMainRunLoopDriver>();
    std::weak_ptr<QtMainRunLoopDriver> weak = driver;
    QObject::connect(driver->nextTimer_, &QTimer::timeout, driver->context_, [weak] {
        if (auto alive = weak.lock()) {
            alive->turn();
        }
    });
    installedDriver() = driver;
    Halvik::MainRunLoop::shared().setDriver(driver);
    driver->wakeUp();
    return driver;
}

void QtMainRunLoopDriver::uninstall()
{
    Halvik::MainRunLoop::shared().setDriver(nullptr);
    installedDriver().reset();
}

void QtMainRunLoopDriver::wakeInstalled()
{
    if (const auto& driver = installedDriver()) {
        driver->wakeUp();
    }
}

QtMainRunLoopDriver::QtMainRunLoopDriver()
    : context_(new QObject(QCoreApplication::instance())), nextTimer_(new QTimer(context_))
{
    nextTimer_->setSingleShot(true);
    nextTimer_->setTimerType(Qt::PreciseTimer);
}

QtMainRunLoopDriver::~QtMainRunLoopDriver()
{
    // Queued turns and the timer hold only weak references, so they never
    // reach a destroyed driver. The Qt object may be the receiver of the
    // call that drops the last reference, or the driver may end off the GUI
    // thread: it goes later, at the latest with the application, its parent.
    context_->deleteLater();
}

void QtMainRunLoopDriver::wakeUp()
{
    if (turnQueued_.exchange(true)) {
        return;
    }
    std::weak_ptr<QtMainRunLoopDriver> weak = weak_from_this();
    QMetaObject::invokeMethod(
        context_,
        [weak] {
            if (auto driver = weak.lock()) {
                driver->turn();
            }
        },
        Qt::QueuedConnection);
}

void QtMainRunLoopDriver::turn()
{
    turnQueued_.store(false);
    const auto held = ModalRunGuard::held();
    if (held == ModalRunGuard::Strength::MessageBox) {
        // The guard's release queues the next turn.
        nextTimer_->stop();
        return;
    }
    const auto mode = held ? Halvik::MainRunLoop::RunMode::Modal : Halvik::MainRunLoop::RunMode::Default;
    Halvik::MainRunLoop::shared().runOnce(mode);
    // A task of the turn may have opened and closed a guarded run itself.
    const auto after = ModalRunGuard::held();
    if (after == ModalRunGuard::Strength::MessageBox) {
        nextTimer_->stop();
        return;
    }
    armTimer(after ? Halvik::MainRunLoop::RunMode::Modal : Halvik::MainRunLoop::RunMode::Default);
}

void QtMainRunLoopDriver::armTimer(Halvik::MainRunLoop::RunMode mode)
{
    const auto next = Halvik::MainRunLoop::shared().nextTimer(mode);
    if (!next) {
        nextTimer_->stop();
        return;
    }
    using namespace std::chrono;
    const auto wait = next->deadline - Halvik::MainRunLoop::Clock::now();
    // Rounded up: a turn before the deadline would run nothing and re-arm.
    const auto millis = std::clamp<long long>(ceil<milliseconds>(wait).count(), 0, INT_MAX);
    nextTimer_->start(static_cast<int>(millis));
}

} // namespace Pontrel
