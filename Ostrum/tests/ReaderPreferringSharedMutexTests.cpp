#include "Ostrum/ReaderPreferringSharedMutex.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <shared_mutex>
#include <thread>

TEST(ReaderPreferringSharedMutex, ReadersShareAndExcludeAWriter)
{
    Zyr::ReaderPreferringSharedMutex mutex;
    std::shared_lock<Zyr::ReaderPreferringSharedMutex> first(mutex);
    EXPECT_TRUE(mutex.try_lock_shared());
    EXPECT_FALSE(mutex.try_lock());
    mutex.unlock_shared();
    first.unlock();
    EXPECT_TRUE(mutex.try_lock());
    EXPECT_FALSE(mutex.try_lock_shared());
    mutex.unlock();
}

// A reader takes the lock again while a writer waits for it, then the writer
// gets it once every shared hold has ended.
TEST(ReaderPreferringSharedMutex, NestedReadWhileAWriterWaitsDoesNotDeadlock)
{
    Zyr::ReaderPreferringSharedMutex mutex;
    std::atomic<bool> writerStarted{false};
    std::atomic<bool> writerHolds{false};
    std::shared_lock<Zyr::ReaderPreferringSharedMutex> outer(mutex);

    std::thread writer([&] {
        writerStarted = true;
        std::unique_lock<Zyr::ReaderPreferringSharedMutex> exclusive(mutex);
        writerHolds = true;
    });
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return writerStarted.load(); }));

    auto nested = std::async(std::launch::async, [&] {
        // Stands for the same thread asking again: it must not queue behind the writer.
        std::shared_lock<Zyr::ReaderPreferringSharedMutex> inner(mutex);
        return true;
    });
    ASSERT_EQ(nested.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(writerHolds.load());

    {
        std::shared_lock<Zyr::ReaderPreferringSharedMutex> sameThreadAgain(mutex);
    }
    outer.unlock();
    writer.join();
    EXPECT_TRUE(writerHolds.load());
}
