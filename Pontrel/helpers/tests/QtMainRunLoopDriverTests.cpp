#include "Pontrel/helpers/ModalRunGuard.h"
#include "Pontrel/helpers/QtMainRunLoopDriver.h"

#include "Halvik/Async/MainRunLoop.h"
#include "TestSupport/Qt/QtTestSupport.h"

#include <QtCore/QEvent>
#include <QtCore/QMetaObject>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMessageBox>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Halvik::MainRunLoop;
using Pontrel::ModalRunGuard;

namespace {

// Counts the queued calls Qt delivers, the driver's turns among them.
class QueuedCallCounter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall) {
            ++calls;
        }
        return QObject::eventFilter(watched, event);
    }
    int calls = 0;
};

// What ran on the main loop, in order.
struct RunJournal {
    std::vector<std::string> names;
    std::function<void()> entry(const std::string& name)
    {
        return [this, name] { names.push_back(name); };
    }
};

} // namespace

TEST(QtMainRunLoopDriver, QtsEventLoopTurnsTheMainLoopWithOneQueuedTurnForManyWakeUps)
{
    auto& app = VelmorTest::qtApplication();
    ASSERT_TRUE(VelmorTest::pumpQtUntil([] { return !MainRunLoop::shared().runOnce(); }));
    auto& loop = MainRunLoop::shared();
    QueuedCallCounter counter;
    app.installEventFilter(&counter);

    std::vector<int> order;
    std::atomic<bool> allOnMain{true};
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i) {
            loop.post([&, i] {
                allOnMain = allOnMain && MainRunLoop::isMainThread();
                order.push_back(i);
            });
        }
    });
    poster.join();
    const auto due = MainRunLoop::Clock::now() + 30ms;
    std::optional<MainRunLoop::Clock::time_point> timerRanAt;
    loop.addTimer(due, 0ns, [&] { timerRanAt = MainRunLoop::Clock::now(); });

    // Only Qt's loop turns here: whatever runs went through the driver.
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return order.size() == 100 && timerRanAt; }));
    app.removeEventFilter(&counter);
    std::vector<int> expected(100);
    for (int i = 0; i < 100; ++i) {
        expected[i] = i;
    }
    EXPECT_EQ(order, expected);
    EXPECT_TRUE(allOnMain.load());
    EXPECT_GE(*timerRanAt, due);
    EXPECT_LE(counter.calls, 2) << "one queued turn for the tasks (and the timer's wake-up)";
}

TEST(QtMainRunLoopDriver, AMessageBoxGuardHoldsTasksAndTimersUntilTheBoxClosesThenRunsThemInOrder)
{
    VelmorTest::qtApplication();
    auto& loop = MainRunLoop::shared();
    RunJournal journal;
    std::optional<std::vector<std::string>> ranWhileOpen;

    VelmorTest::whenModalBoxOpens([&](QMessageBox& box) {
        const auto now = MainRunLoop::Clock::now();
        loop.post(journal.entry("task 1"));
        loop.addTimer(now, 0ns, journal.entry("timer"));
        loop.addTimer(now + 1ms, 0ns, journal.entry("scheduler timer"), MainRunLoop::TimerMode::DefaultOnly);
        loop.post(journal.entry("task 2"));
        // Queued after the driver's turn for the work above.
        QMetaObject::invokeMethod(
            &box,
            [&] {
                ranWhileOpen = journal.names;
                VelmorTest::clickBoxButton(box, 0);
            },
            Qt::QueuedConnection);
    });
    {
        QMessageBox box;
        box.setText("Waiting");
        box.addButton("Close", QMessageBox::AcceptRole);
        ModalRunGuard guard(ModalRunGuard::Strength::MessageBox);
        box.exec();
    }

    ASSERT_TRUE(ranWhileOpen);
    EXPECT_TRUE(ranWhileOpen->empty());
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return journal.names.size() == 4; }));
    auto position = [&](const std::string& name) {
        return std::find(journal.names.begin(), journal.names.end(), name) - journal.names.begin();
    };
    EXPECT_LT(position("task 1"), position("task 2"));
    EXPECT_LT(position("timer"), position("scheduler timer"));
}

TEST(QtMainRunLoopDriver, ALiveWindowGuardRunsTasksAndCommonTimersAndHoldsOnlyDefaultModeTimers)
{
    VelmorTest::qtApplication();
    auto& loop = MainRunLoop::shared();
    RunJournal journal;
    const auto now = MainRunLoop::Clock::now();
    loop.post(journal.entry("task"));
    loop.addTimer(now, 0ns, journal.entry("timer"));
    loop.addTimer(now, 0ns, journal.entry("scheduler timer"), MainRunLoop::TimerMode::DefaultOnly);

    std::vector<std::string> ranWhileOpen;
    {
        QDialog window;
        QTimer watch;
        const auto giveUp = std::chrono::steady_clock::now() + 10s;
        QObject::connect(&watch, &QTimer::timeout, &window, [&] {
            if (journal.names.size() >= 2 || std::chrono::steady_clock::now() > giveUp) {
                ranWhileOpen = journal.names;
                window.accept();
            }
        });
        watch.start(5);
        ModalRunGuard guard(ModalRunGuard::Strength::LiveWindow);
        window.exec();
    }

    EXPECT_EQ(ranWhileOpen, (std::vector<std::string>{"timer", "task"}));
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return journal.names.size() == 3; }));
    EXPECT_EQ(journal.names.back(), "scheduler timer");
}

TEST(ModalRunGuard, NestedGuardsHoldTheStrongestStrength)
{
    using Strength = ModalRunGuard::Strength;
    EXPECT_EQ(ModalRunGuard::held(), std::nullopt);
    {
        ModalRunGuard window(Strength::LiveWindow);
        EXPECT_EQ(ModalRunGuard::held(), Strength::LiveWindow);
        {
            ModalRunGuard box(Strength::MessageBox);
            ModalRunGuard innerWindow(Strength::LiveWindow);
            EXPECT_EQ(ModalRunGuard::held(), Strength::MessageBox);
        }
        EXPECT_EQ(ModalRunGuard::held(), Strength::LiveWindow);
    }
    EXPECT_EQ(ModalRunGuard::held(), std::nullopt);
}
