/*
 * Checks the helpers that share a value or pointer between threads: AtomicPtr for swapping and
 * copying a pointer, ThreadSafe and ThreadSafePtr for holding a lock while the content is used,
 * and ConcurrentMultiMap2 for an index that is also cleared by value. A lock taken by a test lasts
 * until its block ends or it is reset, and that decides when another claim can succeed. Because
 * the holding thread may lock again, exclusion is tested from a second thread started with
 * std::async.
 */
#include "Ostrum/AtomicPtr.h"
#include "Ostrum/ConcurrentMultiMap2.h"
#include "Ostrum/ThreadSafe.h"
#include "Ostrum/ThreadSafePtr.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sstream>
#include <string>
#include <vector>

using namespace Zyr;

TEST(AtomicPtr, EmptySlotAndReplacement)
{
    AtomicPtr<int> slot;
    EXPECT_FALSE(slot.get());
    slot.reset();
    EXPECT_FALSE(slot.get());

    auto value = boost::make_shared<int>(7);
    slot = value;
    auto copy = slot.get();
    slot.reset();
    EXPECT_FALSE(slot.get());
    EXPECT_EQ(*copy, 7) << "a copy keeps the object alive";

    slot = value;
    AtomicPtr<int> other(slot);
    EXPECT_EQ(other.get(), value);
    std::ostringstream a, b;
    a << other;
    b << value;
    EXPECT_EQ(a.str(), b.str());
}

TEST(AtomicPtr, CompareAndSetClaimsOnlyTheExpectedContent)
{
    AtomicPtr<int> slot;
    const auto first = boost::make_shared<int>(1);
    const auto second = boost::make_shared<int>(1);
    // {} stands for the empty pointer, so this stores first only if nothing is there yet.
    EXPECT_TRUE(slot.compareAndSet({}, first));
    EXPECT_FALSE(slot.compareAndSet({}, second)) << "taken";
    EXPECT_FALSE(slot.compareAndSet(second, {})) << "an equal value is not the same object";
    EXPECT_EQ(slot.get(), first);
    EXPECT_TRUE(slot.compareAndSet(first, {}));
    EXPECT_FALSE(slot.get());

    // Of threads racing for the empty slot, exactly one wins.
    std::vector<std::future<bool>> claims;
    for (int i = 0; i < 4; ++i) {
        // std::launch::async forces separate threads. The default policy could run the claims one
        // after another inside get(), without a race.
        claims.push_back(std::async(std::launch::async, [&slot] {
            return slot.compareAndSet({}, boost::make_shared<int>(0));
        }));
    }
    int winners = 0;
    for (auto& claim : claims) {
        winners += claim.get() ? 1 : 0;
    }
    EXPECT_EQ(winners, 1);
}

TEST(ThreadSafe, WithLockAndScopedLockReachTheSameValue)
{
    ThreadSafe<std::string> guarded;
    guarded.withLock([](std::string& s) { s = "a"; });
    {
        ThreadSafe<std::string>::Lock lock(guarded);
        *lock += "b";
        // The holder may lock again.
        guarded.withLock([](std::string& s) { s += "c"; });
    }
    guarded.withLock([](std::string& s) { EXPECT_EQ(s, "abc"); });
}

TEST(ThreadSafePtr, TryLockTestsTheRequiredState)
{
    ThreadSafePtr<int> slot;
    EXPECT_FALSE(slot.tryLock(RequiredPointerState::MustBeSet));
    {
        // On success the result keeps the mutex, so the state that was tested cannot be changed by
        // another thread before the slot is filled.
        auto lock = slot.tryLock(RequiredPointerState::MustBeEmpty);
        ASSERT_TRUE(lock);
        *lock = boost::make_shared<int>(3);
        EXPECT_EQ(**lock, 3);
        // The holding thread may claim again when the state test passes.
        EXPECT_TRUE(slot.tryLock(RequiredPointerState::MustBeSet));
        EXPECT_FALSE(slot.tryLock(RequiredPointerState::MustBeEmpty));
        // A state value of 3 gets no lock, although this thread already holds the mutex.
        EXPECT_FALSE(slot.tryLock(static_cast<RequiredPointerState>(3)));
    }
    {
        ThreadSafePtr<int>::Lock lock(slot);
        ASSERT_TRUE(lock);
        // Here reset() empties the slot, as the claim after the block shows. On the result of
        // tryLock, reset() gives up that hold and leaves the pointer in place.
        lock.reset();
        EXPECT_FALSE(lock);
    }
    EXPECT_TRUE(slot.tryLock(RequiredPointerState::MustBeEmpty));
}

TEST(ThreadSafePtr, TryLockFromAnotherThreadReturnsAbsentAtOnce)
{
    ThreadSafePtr<int> slot;
    auto lock = slot.tryLock(RequiredPointerState::Any);
    ASSERT_TRUE(lock);
    auto copy = *lock; // a copy holds the mutex once more

    auto other = std::async(std::launch::async, [&] { return bool(slot.tryLock(RequiredPointerState::Any)); });
    // Ready while this thread still holds the mutex, so the other thread's tryLock returned
    // instead of waiting.
    ASSERT_EQ(other.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(other.get());

    lock.reset();
    auto stillHeld = std::async(std::launch::async, [&] { return bool(slot.tryLock(RequiredPointerState::Any)); });
    EXPECT_FALSE(stillHeld.get()) << "the copy still holds the mutex";
}

TEST(ThreadSafePtr, AWaitingLockGetsTheSlotWhenReleased)
{
    ThreadSafePtr<int> slot;
    auto claim = slot.tryLock(RequiredPointerState::MustBeEmpty);
    ASSERT_TRUE(claim);
    *claim = boost::make_shared<int>(1);

    auto completion = std::async(std::launch::async, [&] {
        ThreadSafePtr<int>::Lock lock(slot);
        // -1 would mean that the waiting thread found the slot empty.
        const int seen = lock ? *lock : -1;
        lock.reset();
        return seen;
    });
    // A timeout is the wanted result: the Lock constructor is still waiting for the mutex held by
    // claim.
    EXPECT_EQ(completion.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // Releases the mutex but leaves the pointer, so the waiting thread sees 1 and then empties the
    // slot.
    claim.reset();
    ASSERT_EQ(completion.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(completion.get(), 1);
    EXPECT_TRUE(slot.tryLock(RequiredPointerState::MustBeEmpty));
}

TEST(ConcurrentMultiMap2, BothDirectionsStayInStep)
{
    ConcurrentMultiMap2<int, std::string> index;
    EXPECT_TRUE(index.getValues(1).empty());
    index.addIfAbsent(1, "a");
    index.addIfAbsent(1, "a");
    index.addIfAbsent(1, "b");
    index.addIfAbsent(2, "a");
    EXPECT_EQ(index.getValues(1), (std::unordered_set<std::string>{"a", "b"}));

    // Takes "a" away from every key that had it: 1 keeps "b", and 2 is left with an empty set.
    index.removeValue("a");
    EXPECT_EQ(index.getValues(1), (std::unordered_set<std::string>{"b"}));
    EXPECT_TRUE(index.getValues(2).empty());
    index.removeValue("never added");
}
