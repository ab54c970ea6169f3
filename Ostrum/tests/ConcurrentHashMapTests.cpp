/*
 * Checks a locked hash map: lookups of missing keys, snapshots of its content, picked removal, and
 * updates that run a caller's function. Those functions run while the map is locked, so the tests
 * also cover a throwing one and several threads racing for the same keys.
 */
#include "Ostrum/ConcurrentHashMap.h"

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

using Zyr::ConcurrentHashMap;

TEST(ConcurrentHashMap, MissingKeyLookups)
{
    ConcurrentHashMap<std::string, boost::shared_ptr<int>> map;
    // Removing a key that is not there has no effect and does not throw.
    map.remove("absent");
    EXPECT_EQ(map.size(), 0u);
    // Of the lookups, get alone throws on a missing key; getPtr and getOptional give an empty
    // result.
    EXPECT_THROW(map.get("absent"), std::out_of_range);
    EXPECT_FALSE(map.getPtr("absent"));
    EXPECT_FALSE(map.getOptional("absent"));
    EXPECT_FALSE(map.contains("absent"));
    EXPECT_TRUE(map.getOrderedKeys().empty());
}

TEST(ConcurrentHashMap, SnapshotsHoldEveryEntryOnce)
{
    ConcurrentHashMap<std::int64_t, int> map;
    for (int i = 0; i < 100; ++i) {
        map.put(i, i * 2);
    }
    // Overwrites the 14 stored for key 7, so the map still has 100 entries and not 101.
    map.put(7, 70);

    auto keys = map.getOrderedKeys();
    ASSERT_EQ(keys.size(), 100u);
    // Sorted here, so the comparison does not depend on the order in which the map returned the
    // keys.
    std::sort(keys.begin(), keys.end());
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(keys[i], i);
    }
    EXPECT_EQ(map.getKeys().size(), 100u);
    EXPECT_EQ(map.getValues().size(), 100u);
    auto entries = map.getEntries();
    ASSERT_EQ(entries.size(), 100u);
    for (const auto& [k, v] : entries) {
        EXPECT_EQ(v, k == 7 ? 70 : k * 2);
    }
    map.clear();
    EXPECT_TRUE(map.getEntries().empty());
}

// Whatever the pick (past the bucket count, or on an empty bucket), one
// entry goes each time until none is left.
TEST(ConcurrentHashMap, RemovingOnePickedEntryEmptiesTheMapOneByOne)
{
    ConcurrentHashMap<std::int64_t, int> map;
    EXPECT_FALSE(map.removeOnePickedBy(3));
    for (int i = 0; i < 50; ++i) {
        map.put(i * 1000, i);
    }
    const std::size_t picks[] = {0, 1, 49, 50, 1000003, static_cast<std::size_t>(-1)};
    for (std::size_t left = 50; left > 0; --left) {
        // The picks are used in turn: with 50 entries left the index is 50 % 6 = 2, so the pick is
        // 49. The last pick is the largest size_t, far beyond any bucket count.
        ASSERT_TRUE(map.removeOnePickedBy(picks[left % std::size(picks)]));
        EXPECT_EQ(map.size(), left - 1);
        EXPECT_EQ(map.getKeys().size(), left - 1);
    }
    EXPECT_FALSE(map.removeOnePickedBy(0));
}

TEST(ConcurrentHashMap, UpdatePassesTheCurrentValueOrAbsent)
{
    ConcurrentHashMap<std::string, int> map;
    // The function's result is both stored and returned: the absent key yields 100, and the second
    // call gets that 100 and makes it 101.
    EXPECT_EQ(map.update("k", [](boost::optional<int> v) { return v ? *v + 1 : 100; }), 100);
    EXPECT_EQ(map.update("k", [](boost::optional<int> v) { return v ? *v + 1 : 100; }), 101);
    EXPECT_EQ(map.get("k"), 101);
}

TEST(ConcurrentHashMap, ThrowingCallableStoresNothingAndReleasesTheLock)
{
    ConcurrentHashMap<std::string, int> map;
    EXPECT_THROW(map.update("k", [](boost::optional<int>) -> int { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_THROW(map.putIfAbsent("k", []() -> int { throw std::runtime_error("x"); }), std::runtime_error);
    EXPECT_FALSE(map.contains("k"));
    // If either throw had left the lock held, this put would not get through.
    map.put("k", 1);
    EXPECT_EQ(map.get("k"), 1);
}

TEST(ConcurrentHashMap, PutIfAbsentOnAPresentKeyDoesNotCallTheFactory)
{
    ConcurrentHashMap<std::string, int> map;
    map.put("k", 5);
    bool called = false;
    EXPECT_EQ(map.putIfAbsent("k", [&] {
        called = true;
        return 6;
    }),
              5);
    EXPECT_FALSE(called);
}

TEST(ConcurrentHashMap, RacingPutIfAbsentCallsTheFactoryOncePerKey)
{
    constexpr int threads = 8;
    constexpr int keys = 200;
    ConcurrentHashMap<int, boost::shared_ptr<int>> map;
    std::atomic<int> factoryCalls{0};
    // One list per thread, sized beforehand, so the workers never write to the same vector.
    std::vector<std::vector<boost::shared_ptr<int>>> seen(threads);
    std::latch start(threads);

    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            // Holds every worker until all 8 have arrived, so that they really compete for the
            // same keys.
            start.arrive_and_wait();
            for (int k = 0; k < keys; ++k) {
                seen[t].push_back(map.putIfAbsent(k, [&, k] {
                    ++factoryCalls;
                    return boost::make_shared<int>(k);
                }));
            }
        });
    }
    for (auto& w : workers) {
        w.join();
    }

    // There are 8 * 200 = 1600 calls, but only the first for each key may run the factory, which
    // leaves 200.
    EXPECT_EQ(factoryCalls.load(), keys);
    for (int t = 1; t < threads; ++t) {
        for (int k = 0; k < keys; ++k) {
            // Shared pointers compare by address, so every thread must have got the very same
            // object, not merely an equal number.
            EXPECT_EQ(seen[t][k], seen[0][k]) << "thread " << t << " key " << k;
        }
    }
}
