/*
 * Checks mutual exclusion by having a second thread try to enter while the first one is inside,
 * and checks nesting by entering again on the same thread. Threads that must wait for a lock are
 * joined after it is released, because joining them inside would deadlock.
 */
#include "Halvik/Async/LockFactory.h"
#include "Halvik/Async/Monitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <thread>

using namespace Halvik;

TEST(RecursiveLockIOS, WithLockNestsOnOneThreadAndExcludesOthers)
{
    auto lock = LockFactory::makeRecursiveLock();
    std::atomic<bool> otherEntered{false};
    std::thread other;
    int result = lock->withLock([&] {
        other = std::thread([&] { lock->withLock([&] { otherEntered = true; }); });
        // Re-enters a lock this thread already holds; a lock that did not nest would block here
        // for good. The inner 41 becomes 42 on the way out.
        int inner = lock->withLock([] { return 41; });
        EXPECT_FALSE(otherEntered.load());
        return inner + 1;
    });
    other.join();
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(otherEntered.load());
}

TEST(ReadWriteLockIOS, ReadersShareAndWritersExclude)
{
    auto lock = LockFactory::makeReadWriteLock();
    // Each reader waits inside the lock for the other, so readers that excluded one another would
    // hang here.
    std::latch bothReading(2);
    std::atomic<bool> writerDone{false};
    std::thread writer;
    auto reader = [&] {
        lock->withReadLock([&] {
            // Both readers get here together: a second reader is not blocked.
            bothReading.arrive_and_wait();
        });
    };
    std::thread r1(reader);
    std::thread r2(reader);
    r1.join();
    r2.join();

    lock->withReadLock([&] {
        writer = std::thread([&] { lock->withWriteLock([&] { writerDone = true; }); });
        EXPECT_FALSE(writerDone.load());
    });
    writer.join();
    EXPECT_TRUE(writerDone.load());
    EXPECT_EQ(lock->withWriteLock([] { return 5; }), 5);
}

namespace {
class Guarded : public HasMonitor {};
} // namespace

TEST(Synchronized, ReturnsTheBlocksValueAndNests)
{
    Guarded object;
    int value = synchronized(object, [&] { return synchronized(object, [] { return 3; }) + 1; });
    EXPECT_EQ(value, 4);
}

TEST(Synchronized, FailingBlockReleasesTheMonitor)
{
    Guarded object;
    EXPECT_THROW(synchronizedThrows(object, []() -> int { throw std::runtime_error("no"); }), std::runtime_error);
    std::atomic<bool> taken{false};
    // A different thread has to try: this one could re-enter a monitor that was still held and
    // would notice nothing.
    std::thread other([&] { synchronized(object, [&] { taken = true; }); });
    other.join();
    EXPECT_TRUE(taken.load());
}
