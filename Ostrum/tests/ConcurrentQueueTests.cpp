/*
 * Checks that a non-blocking pop returns at once from an empty queue, and that a blocking pop
 * waits for a push and takes items in the order they were pushed.
 */
#include "Ostrum/ConcurrentQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

using Zyr::ConcurrentQueue;

TEST(ConcurrentQueue, TryAndPopOnEmptyLeavesTheTarget)
{
    ConcurrentQueue<std::string> queue;
    std::string target = "untouched";
    EXPECT_FALSE(queue.try_and_pop(target));
    EXPECT_EQ(target, "untouched");
    EXPECT_TRUE(queue.empty());

    queue.push("a");
    EXPECT_TRUE(queue.try_and_pop(target));
    EXPECT_EQ(target, "a");
}

TEST(ConcurrentQueue, WaitAndPopBlocksUntilPushesAndKeepsTheirOrder)
{
    ConcurrentQueue<int> queue;
    // The async policy gives the taker its own thread; run lazily, it would not be waiting while
    // this thread pushes.
    auto taker = std::async(std::launch::async, [&] {
        std::vector<int> taken;
        for (int i = 0; i < 3; ++i) {
            taken.push_back(queue.wait_and_pop());
        }
        return taken;
    });
    // A timeout is the wanted result here: the first pop must still be blocked.
    EXPECT_EQ(taker.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
        << "nothing was pushed yet";
    queue.push(1);
    queue.push(2);
    queue.push(3);
    ASSERT_EQ(taker.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(taker.get(), (std::vector<int>{1, 2, 3}));
}
