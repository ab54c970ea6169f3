/*
 * Checks that the platform factory is a single object and that its work queues run what they are
 * given, the named one eight tasks at a time and the main one on the main thread.
 */
#include "Halvik/Async/MainRunLoop.h"
#include "Halvik/Platform/Platform.h"
#include "Halvik/iOS/PlatformIOS/WorkQueueIOS.h"
#include "TestSupport/BlockingTasks.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace Halvik;

TEST(Platform, FactoryIsOneObject)
{
    EXPECT_EQ(&Platform::Factory(), &Platform::Factory());
}

TEST(PlatformFactoryIOS, MakeWorkQueueGivesARunningQueueOfThatName)
{
    auto queue = std::dynamic_pointer_cast<WorkQueueIOS>(Platform::Factory().makeWorkQueue("Background", 8));
    ASSERT_TRUE(queue);
    EXPECT_FALSE(queue->isShutdown());
    EXPECT_EQ(queue->operationQueue()->name(), "Background");
    VelmorTest::BlockingTasks tasks;
    for (int i = 0; i < 8; ++i) {
        queue->perform(tasks.make());
    }
    // No task is released until all eight have started, so a queue that ran fewer at once would
    // fail here.
    ASSERT_TRUE(tasks.waitUntilStarted(8));
    tasks.release(8);
    queue->waitUntilAllTasksAreFinished();
}

TEST(PlatformFactoryIOS, MakeMainWorkQueueRunsOnTheMainThread)
{
    auto queue = Platform::Factory().makeMainWorkQueue();
    std::atomic<bool> onMain{false};
    queue->perform([&] { onMain = MainRunLoop::isMainThread(); });
    // The test occupies the main thread itself, so it has to turn the main loop for the queued
    // task to run.
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return onMain.load(); }));
}
