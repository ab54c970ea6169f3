#include "Ostrum/Task/Scheduler.h"

#include "Ostrum/Task/tests/RecordingWorkQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A scheduler on a hand-moved clock that records its wake-up requests
// instead of arming a timer.
class ManualScheduler : public Scheduler {
public:
    ManualScheduler(WorkQueue& queue, const Time::SteadyTimePoint& now) : Scheduler(queue, [&now] { return now; }) {}

    std::vector<Time::SteadyDuration> requests;

protected:
    void tickWithin(Time::SteadyDuration duration) override { requests.push_back(duration); }
};

class SchedulerTest : public ::testing::Test {
protected:
    // Runs the wake-up requests the scheduler posted to the main worker queue.
    std::vector<Time::SteadyDuration> requests()
    {
        queue.runPosted("performOnMainWorkerThread");
        return scheduler.requests;
    }
    // Runs what reached the worker pool and returns the names it recorded.
    std::vector<std::string> ranOnWorkers()
    {
        ran.clear();
        queue.runPosted("performOnWorkerThread");
        return ran;
    }
    Scheduler::Runnable task(const std::string& name)
    {
        return [this, name] { ran.push_back(name); };
    }

    RecordingWorkQueue queue;
    Time::SteadyTimePoint now{1000h};
    ManualScheduler scheduler{queue, now};
    std::vector<std::string> ran;
};

using Requests = std::vector<Time::SteadyDuration>;
using Names = std::vector<std::string>;

} // namespace

TEST_F(SchedulerTest, NoDelayPostsAtOnceWithoutAWakeUp)
{
    scheduler.in(0s, task("zero"));
    scheduler.in(-3s, task("negative"));
    EXPECT_EQ(ranOnWorkers(), (Names{"zero", "negative"}));
    EXPECT_EQ(requests(), Requests{});
}

TEST_F(SchedulerTest, AnEarlierTaskReplacesTheWakeUpAndTheRestIsReArmed)
{
    scheduler.in(5s, task("five"));
    scheduler.in(1s, task("one"));
    EXPECT_EQ(requests(), (Requests{5s, 1s}));

    now += 1s;
    scheduler.tick();
    EXPECT_EQ(ranOnWorkers(), (Names{"one"}));
    EXPECT_EQ(requests(), (Requests{5s, 1s, 4s}));

    now += 4s;
    scheduler.tick();
    EXPECT_EQ(ranOnWorkers(), (Names{"five"}));
    EXPECT_EQ(requests().size(), 3u) << "nothing left: idle, no wake-up";

    scheduler.in(7s, task("seven"));
    EXPECT_EQ(requests().back(), 7s) << "an idle scheduler arms for any new task";
}

TEST_F(SchedulerTest, ATaskDueAfterTheArmedTimeRequestsNoWakeUp)
{
    scheduler.in(1s, task("one"));
    scheduler.in(5s, task("five"));
    scheduler.in(1s, task("one again")); // not strictly earlier either
    EXPECT_EQ(requests(), (Requests{1s}));
}

TEST_F(SchedulerTest, AnEarlyTickPostsNothingAndReArmsForTheRemainingTime)
{
    scheduler.in(5s, task("five"));
    now += 2s;
    scheduler.tick();
    EXPECT_EQ(ranOnWorkers(), Names{});
    EXPECT_EQ(requests(), (Requests{5s, 3s}));
}

TEST_F(SchedulerTest, ATickPostsEveryDueTaskEarliestFirst)
{
    scheduler.in(3s, task("three"));
    scheduler.in(1s, task("one"));
    scheduler.in(10s, task("ten"));
    scheduler.in(2s, task("two"));
    now += 5s;
    scheduler.tick();
    EXPECT_EQ(ranOnWorkers(), (Names{"one", "two", "three"}));
    EXPECT_EQ(requests().back(), 5s) << "re-armed for the ten-second task";

    now += 5s;
    scheduler.tick();
    EXPECT_EQ(ranOnWorkers(), (Names{"ten"}));
    const auto count = requests().size();
    scheduler.tick(); // nothing pending
    EXPECT_EQ(ranOnWorkers(), Names{});
    EXPECT_EQ(requests().size(), count);
}
