// The bridge over the application as the program runs it: work deferred
// until the user is logged in and online, and the node look-ups of the
// roots once a data store is open.

#include "OSX/VelmorDocsOSX/ApplicationRuns/tests/ApplicationRunTest.h"

#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/application/Nodes.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/tests/BridgeTestSupport.h"

#include "Halvik/Async/MainRunLoop.h"
#include "Halvik/Async/VelmorDocsWorkQueues.h"
#include "Keldar/Data/NodeSource/MenuSource.h"
#include "Keldar/Data/NodeSource/WorkspaceSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using namespace VelmorTest;
using Clock = std::chrono::steady_clock;

// Each run of one task: when, and where. The task holds the record, so a
// run that comes after a failed test ended finds it still there.
class TaskRuns {
public:
    struct Run {
        Clock::time_point at;
        bool onMain;
        bool onMainWorkerQueue;
    };

    std::function<void()> task() const
    {
        return [state = state_] {
            Run run{Clock::now(), Halvik::MainRunLoop::isMainThread(),
                    Halvik::VelmorDocsWorkQueues::mainWorkerQueue()->isCurrentlyRunningOnThisQueue()};
            std::lock_guard<std::mutex> lock(state->mutex);
            state->runs.push_back(run);
        };
    }
    std::vector<Run> runs() const
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->runs;
    }
    std::size_t count() const { return runs().size(); }

private:
    struct State {
        std::mutex mutex;
        std::vector<Run> runs;
    };
    const std::shared_ptr<State> state_ = std::make_shared<State>();
};

bool reportsLoggingIn(void*)
{
    return true;
}

class BridgeLoggedInTest : public ApplicationLoginTest {
protected:
    // As the program starts: the bridge first, then the application.
    void SetUp() override
    {
        ApplicationLoginTest::SetUp();
        Pontrel::InteropInit::load();
    }

    void logInAndSync()
    {
        ASSERT_NO_FATAL_FAILURE(firstLoginAndSync());
        ASSERT_TRUE(pumpMainLoopUntil([&] { return services()->isOnline() && services()->isDataStoreAvailable(); },
                                      std::chrono::seconds(30)));
    }

    static std::shared_ptr<Pontrel::ApplicationServices> services() { return Pontrel::ApplicationServices::instance(); }
};

TEST_F(BridgeLoggedInTest, LoggedInAndOnlineATaskRunsOnMainAtOnceUnlessALoginIsInProgressAndTheRootsAreFound)
{
    EXPECT_FALSE(Pontrel::Nodes::getWorkspaceRoot()) << "no data store before login";
    ASSERT_NO_FATAL_FAILURE(logInAndSync());

    // The delay is not applied: posted to the main queue, not run in the call.
    TaskRuns posted;
    const Clock::time_point asked = Clock::now();
    services()->performWhenLoggedIn(2.0, posted.task());
    EXPECT_EQ(posted.count(), 0u);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return posted.count() == 1; }, std::chrono::seconds(30)));
    EXPECT_TRUE(posted.runs()[0].onMain);
    EXPECT_LT(posted.runs()[0].at - asked, std::chrono::milliseconds(2000));

    {
        // A login in progress: the task goes to the core, which finds the
        // session online with its store and runs it in the call, here.
        TaskRuns queued;
        {
            PontrelTest::SlotSwap loggingIn(Pontrel::slots().Application_isLoggingIn, &reportsLoggingIn);
            services()->performWhenLoggedIn(std::nullopt, queued.task());
        }
        ASSERT_EQ(queued.count(), 1u);
        EXPECT_TRUE(queued.runs()[0].onMain) << "on the caller's thread";
    }

    const auto workspaces = Pontrel::Nodes::getWorkspaceRoot();
    const auto libraries = Pontrel::Nodes::getLibraryRoot();
    ASSERT_TRUE(workspaces);
    ASSERT_TRUE(libraries);
    EXPECT_EQ(workspaces->getID()->toString(), WorkspaceSource::getWorkspaceRootID().toString());
    EXPECT_EQ(libraries->getID()->toString(), MenuSource::getLibraryRootID()->toString());
}

TEST_F(BridgeLoggedInTest, OfflineATaskWaitsForTheSessionToComeBackAndRunsOnceWithItsDelayOrOnTheCoresQueue)
{
    ASSERT_NO_FATAL_FAILURE(logInAndSync());
    server.stopListening();
    session()->probeIsOnline();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return !services()->isOnline(); }, std::chrono::seconds(30)));

    // The one without a delay first: the core runs its kept closures in
    // order, so the delayed one's timer starts after the other has run.
    TaskRuns atOnce;
    TaskRuns delayed;
    services()->performWhenLoggedIn(std::nullopt, atOnce.task());
    services()->performWhenLoggedIn(0.5, delayed.task());
    drainNamedQueues(std::chrono::seconds(30));
    EXPECT_EQ(atOnce.count(), 0u);
    EXPECT_EQ(delayed.count(), 0u);

    server.resumeListening();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return delayed.count() == 1; }, std::chrono::seconds(60)));
    ASSERT_EQ(atOnce.count(), 1u);
    drainNamedQueues(std::chrono::seconds(30));
    const auto ranAtOnce = atOnce.runs();
    const auto ranDelayed = delayed.runs();
    ASSERT_EQ(ranAtOnce.size(), 1u);
    ASSERT_EQ(ranDelayed.size(), 1u);
    EXPECT_TRUE(ranAtOnce[0].onMainWorkerQueue);
    EXPECT_FALSE(ranAtOnce[0].onMain);
    EXPECT_TRUE(ranDelayed[0].onMain);
    EXPECT_GE(ranDelayed[0].at - ranAtOnce[0].at, std::chrono::milliseconds(500));
    EXPECT_TRUE(services()->isOnline());
}

} // namespace
