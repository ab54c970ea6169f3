/*
 * Checks that a blocker counts against its controller from its construction until it is released
 * or destroyed, whichever comes first. The count falls once, however often or from however many
 * threads the release comes, and a blocker that is still held keeps its controller alive.
 */
#include "Keldar/Data/SyncBlocker.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <thread>

TEST(SyncBlocker, BlocksFromConstructionAndReleasesOnce)
{
    struct Case {
        const char* name;
        int releases;
        bool destroy;
    };
    for (const Case& c : {Case{"release twice", 2, false}, Case{"release then destroy", 1, true},
                          Case{"destroy only", 0, true}}) {
        SCOPED_TRACE(c.name);
        const auto controller = boost::make_shared<SyncControllerRecorder>();
        auto blocker = controller->makeSyncBlocker();
        EXPECT_EQ(controller->syncBlocked.load(), 1);
        for (int i = 0; i < c.releases; ++i) {
            blocker->release();
        }
        if (c.destroy) {
            blocker.reset();
        }
        EXPECT_EQ(controller->syncBlocked.load(), 0);
        EXPECT_EQ(controller->count("decrementSyncBlocked"), 1u);
    }
}

TEST(SyncBlocker, KeepsItsControllerAliveAndRacingReleasesCountOnce)
{
    auto controller = boost::make_shared<SyncControllerRecorder>();
    const boost::weak_ptr<SyncControllerRecorder> weak = controller;
    auto blocker = controller->makeSyncBlocker();
    controller.reset();
    ASSERT_FALSE(weak.expired());

    std::thread other([&blocker] { blocker->release(); });
    blocker->release();
    // The thread uses `blocker` by reference, so it must end before the reset below, and both
    // releases must be over before the count is read.
    other.join();
    EXPECT_EQ(weak.lock()->syncBlocked.load(), 0);
    blocker.reset();
    EXPECT_TRUE(weak.expired());
}
