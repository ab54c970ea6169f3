/*
 * Checks the lock-based cells, the lazily built value and the weak box. The single-threaded tests
 * pin down return values and how often a factory runs; the threaded ones use latches to force the
 * overlap they need rather than sleeping. Several tests build on the state left by their previous
 * line, so the order of the expectations matters.
 */
#include "Halvik/Async/Atomic.h"
#include "Halvik/Async/LazyAtomic.h"
#include "Halvik/Async/WeakRef.h"

#include <gtest/gtest.h>

#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace Halvik;

TEST(AtomicInt, CounterSequence)
{
    AtomicInt counter(5);
    EXPECT_EQ(counter.incrementAndGet(2), 7);
    EXPECT_EQ(counter.decrementAndGet(3), 4);
    // Unlike ordinary arithmetic, operator+ changes the counter itself, here from 4 to 5, and
    // returns a reference to it.
    AtomicInt& same = counter + 1;
    EXPECT_EQ(&same, &counter);
    EXPECT_EQ(counter.value(), 5);
    EXPECT_EQ(counter += 1, 6);
    EXPECT_TRUE(counter == 6);
    EXPECT_FALSE(counter != 6);
    EXPECT_EQ(counter -= 2, 4);
    // The discarded result is intended: the subtraction takes the counter from 4 to 3, and the
    // increment and decrement after it cancel out.
    counter - 1;
    counter.increment();
    counter.decrement();
    EXPECT_EQ(counter.value(), 3);
}

TEST(AtomicInt, ConcurrentIncrementsAreNotLost)
{
    AtomicInt counter;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                counter.increment();
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    // Four threads of 10000 increments each, starting from the default value 0; a lost update
    // would leave the sum short.
    EXPECT_EQ(counter.value(), 40000);
}

TEST(Atomic, GetAndUpdateReturnsTheNewValue)
{
    Atomic<std::string> cell("a");
    EXPECT_EQ(cell.getAndUpdate([](std::string s) { return s + "b"; }), "ab");
    EXPECT_EQ(cell.value(), "ab");
}

TEST(Atomic, CallablesMayUseTheSameCellAgain)
{
    Atomic<int> cell(1);
    // The callable receives 1, stores 2 through the same cell and reads that back, giving 20. If
    // the cell held a non-recursive lock during the callable, this would deadlock.
    int seen = cell.withValue([&](int v) {
        cell.setValue(v + 1);
        return cell.value() * 10;
    });
    EXPECT_EQ(seen, 20);
    // The cell now holds 2, and the nested read sees the same 2, so the stored sum is 4.
    EXPECT_EQ(cell.getAndUpdate([&](int v) { return v + cell.value(); }), 4);
}

TEST(Atomic, SynchronizedTakesTheCellsOwnLock)
{
    AtomicBool flag(false);
    std::latch held(1);
    std::latch release(1);
    // The lock has to be held by a different thread, because a recursive monitor would let its own
    // holder lock it again.
    std::thread holder([&] {
        synchronized(flag, [&] {
            held.count_down();
            release.wait();
            flag.setValue(true);
        });
    });
    held.wait();
    EXPECT_FALSE(flag.monitor().try_lock()) << "another thread holds the cell's monitor";
    release.count_down();
    // The flag is set before the monitor is released, so this read cannot return the old false,
    // however the threads are scheduled.
    EXPECT_TRUE(flag.value()) << "a read waits for the block that holds the monitor";
    holder.join();
}

TEST(LazyAtomic, AbsentResultsAreRetriedAndResetRebuilds)
{
    int calls = 0;
    std::optional<int> next;
    LazyAtomic<int> lazy([&] {
        ++calls;
        return next;
    });
    // An empty result is not cached, so these two reads cost two factory calls.
    EXPECT_FALSE(lazy.value());
    EXPECT_FALSE(lazy.value());
    EXPECT_EQ(calls, 2);
    next = 7;
    // The third call yields 7, which is kept, so the second read adds no call.
    EXPECT_EQ(lazy.value(), 7);
    EXPECT_EQ(lazy.value(), 7);
    EXPECT_EQ(calls, 3);
    lazy.reset();
    next = 8;
    EXPECT_EQ(lazy.value(), 8);
    EXPECT_EQ(calls, 4);
    // Storing an empty value acts like reset(): the next read makes the fifth factory call.
    lazy.setValue(std::nullopt);
    EXPECT_EQ(lazy.value(), 8);
    EXPECT_EQ(calls, 5);
}

TEST(LazyAtomic, GetAndUpdateDoesNotCallTheFactory)
{
    bool called = false;
    LazyAtomic<int> lazy([&] {
        called = true;
        return std::optional<int>(1);
    });
    // Starts at 99 so that finding it empty later proves that the callable ran and was given an
    // absent value.
    std::optional<int> seen = 99;
    EXPECT_EQ(lazy.getAndUpdate([&](std::optional<int> v) {
        seen = v;
        return std::optional<int>(3);
    }),
              3);
    EXPECT_FALSE(seen.has_value());
    EXPECT_FALSE(called);
    EXPECT_EQ(lazy.value(), 3);
}

TEST(LazyAtomic, ConcurrentFirstReadsCallTheFactoryOnce)
{
    AtomicInt calls;
    LazyAtomic<int> lazy([&] {
        calls.increment();
        return std::optional<int>(42);
    });
    // Lines up all four threads before the first read. Without it, one thread might finish
    // building the value before the others start, and the race would go untested.
    std::latch start(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            EXPECT_EQ(lazy.value(), 42);
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(calls.value(), 1);
}

TEST(WeakRef, EmptiesWhenTheLastOwnerGoes)
{
    auto object = std::make_shared<std::string>("x");
    WeakRef<std::string> ref(object);
    EXPECT_TRUE(ref.isAvailable());
    EXPECT_EQ(*ref.value(), "x");
    object.reset();
    EXPECT_FALSE(ref.isAvailable());
    EXPECT_EQ(ref.value(), nullptr);

    // A box made from a null pointer must behave like a default-constructed one.
    WeakRef<std::string> fromNothing(std::shared_ptr<std::string>{});
    EXPECT_FALSE(fromNothing.isAvailable());
    EXPECT_FALSE(WeakRef<std::string>().value());
}
