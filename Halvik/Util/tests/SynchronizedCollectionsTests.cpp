/*
 * Checks two containers made for use from several threads. The dictionary answers lookups with
 * optionals and treats storing an absent value as removal, and its update and default calls run a
 * caller's function to produce the value. The collection holds shared pointers, finds elements by
 * identity rather than content, and hands out copies that later changes do not touch. Callbacks
 * may call back into the collection that is running them.
 */
#include "Halvik/Util/SynchronizedCollection.h"
#include "Halvik/Util/SynchronizedDictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

using namespace Halvik;

TEST(SynchronizedDictionary, SubscriptSetAndRemove)
{
    // The constructor argument adds no entries: the dictionary still starts empty.
    SynchronizedDictionary<std::string, int> dictionary(16);
    EXPECT_TRUE(dictionary.isEmpty());
    dictionary.set("a", 1);
    dictionary.set("b", 2);
    dictionary.set("a", 3);
    EXPECT_EQ(dictionary["a"], 3);
    EXPECT_EQ(dictionary.count(), 2);
    // Setting an absent value removes the key, so the next lookup finds nothing.
    dictionary.set("b", std::nullopt);
    EXPECT_FALSE(dictionary["b"]);
    EXPECT_EQ(dictionary.removeValue("a"), 3);
    EXPECT_FALSE(dictionary.removeValue("missing"));
    dictionary.set("c", 4);
    dictionary.removeAll();
    EXPECT_TRUE(dictionary.isEmpty());
}

TEST(SynchronizedDictionary, GetAndUpdateStoresOrRemoves)
{
    SynchronizedDictionary<int, std::string> dictionary;
    // The callback gets an absent value for a missing key. What it returns is both stored and
    // handed back.
    EXPECT_EQ(dictionary.getAndUpdate(1, [](std::optional<std::string> v) { return v.value_or("") + "x"; }), "x");
    // Dereferencing without a check relies on the "x" stored by the call before.
    EXPECT_EQ(dictionary.getAndUpdate(1, [](std::optional<std::string> v) { return *v + "y"; }), "xy");
    // An absent result removes the entry, which the count of 0 below confirms.
    EXPECT_FALSE(dictionary.getAndUpdate(1, [](std::optional<std::string>) { return std::optional<std::string>(); }));
    EXPECT_FALSE(dictionary[1]);
    EXPECT_EQ(dictionary.count(), 0);
}

TEST(SynchronizedDictionary, GetWithDefaultMakesOncePerMissingKey)
{
    SynchronizedDictionary<int, int> dictionary;
    // Counts how often the maker runs; it is atomic because the threads below share it.
    std::atomic<int> made{0};
    auto maker = [&](int key) {
        ++made;
        return key * 10;
    };
    EXPECT_EQ(dictionary.getWithDefault(4, maker), 40);
    EXPECT_EQ(dictionary.getWithDefault(4, maker), 40);
    EXPECT_EQ(made.load(), 1);

    // Holds the four threads until all have arrived, so that they compete for the missing key 9.
    // Without it the first could finish before the others start.
    std::latch start(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            EXPECT_EQ(dictionary.getWithDefault(9, maker), 90);
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    // One run for key 4 and one for key 9, however many threads asked.
    EXPECT_EQ(made.load(), 2);
    auto values = dictionary.values();
    // The dictionary promises no order for its values, so they are sorted before the comparison.
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<int>{40, 90}));
}

namespace {
struct Item {
    int n;
};
std::shared_ptr<Item> item(int n)
{
    return std::make_shared<Item>(Item{n});
}
std::vector<int> numbers(const std::vector<std::shared_ptr<Item>>& items)
{
    std::vector<int> out;
    for (auto& i : items) {
        out.push_back(i->n);
    }
    return out;
}
} // namespace

TEST(SynchronizedCollection, SubscriptBounds)
{
    SynchronizedCollection<Item> collection;
    collection.append(item(1));
    // push adds at the end just as append does, so item 2 sits at position 1.
    collection.push(item(2));
    struct Case {
        std::int64_t position;
        int expected; // 0: absent
    };
    const Case cases[] = {{-1, 0}, {0, 1}, {1, 2}, {2, 0}, {99, 0}};
    for (const auto& c : cases) {
        // Out-of-range positions, negative ones included, give a null pointer. The items are
        // numbered 1 and 2, which leaves 0 free to mean absent.
        auto element = collection[c.position];
        EXPECT_EQ(element ? element->n : 0, c.expected) << c.position;
    }
    EXPECT_EQ(collection.first()->n, 1);
}

TEST(SynchronizedCollection, RemoveByIdentityFirstOccurrenceOnly)
{
    SynchronizedCollection<Item> collection;
    auto twice = item(7);
    // Same number as the other item but a separate object, so it tells identity from equality.
    auto lookalike = item(7);
    collection.append(twice);
    collection.append(item(1));
    collection.append(twice);
    collection.remove(lookalike);
    EXPECT_EQ(collection.count(), 3) << "an equal but different object is not removed";
    EXPECT_FALSE(collection.indexOf(lookalike));
    // From 7, 1, 7 only the first occurrence goes, leaving the same object at position 1.
    collection.remove(twice);
    EXPECT_EQ(numbers(collection.copyArray()), (std::vector<int>{1, 7}));
    EXPECT_EQ(collection.indexOf(twice), 1);
}

TEST(SynchronizedCollection, PopsOnEmptyGiveNothing)
{
    SynchronizedCollection<Item> collection;
    EXPECT_FALSE(collection.popFirst());
    EXPECT_FALSE(collection.popLast());
    EXPECT_TRUE(collection.isEmpty());
    EXPECT_FALSE(collection.first());
    collection.append(item(1));
    collection.append(item(2));
    collection.append(item(3));
    // The pops take from opposite ends, so of 1, 2, 3 only the 2 remains.
    EXPECT_EQ(collection.popFirst()->n, 1);
    EXPECT_EQ(collection.popLast()->n, 3);
    EXPECT_EQ(numbers(collection.copyArray()), (std::vector<int>{2}));
    collection.removeAll();
    EXPECT_TRUE(collection.isEmpty());
}

TEST(SynchronizedCollection, Truncation)
{
    struct Case {
        int size;
        std::int64_t maxLength;
        bool removeFromEnd;
        int first;
        int last;
        int count;
    };
    // Items are numbered from 0, so 201 of them run from 0 to 200. Dropping the oldest leaves 1 to
    // 200, dropping the newest 0 to 199. A negative length empties the collection, and the -1
    // entries of that row are never compared.
    const Case cases[] = {
        {201, 200, false, 1, 200, 200}, // truncateStart drops the oldest
        {200, 200, false, 0, 199, 200}, // nothing to drop
        {201, 200, true, 0, 199, 200},  // truncateEnd drops the newest
        {5, -1, true, -1, -1, 0},
    };
    for (const auto& c : cases) {
        SynchronizedCollection<Item> collection;
        for (int i = 0; i < c.size; ++i) {
            collection.append(item(i));
        }
        if (c.removeFromEnd) {
            collection.truncateEnd(c.maxLength);
        } else {
            collection.truncateStart(c.maxLength);
        }
        EXPECT_EQ(collection.count(), c.count);
        // On an empty collection first() is null and must not be dereferenced.
        if (c.count > 0) {
            EXPECT_EQ(collection.first()->n, c.first);
            EXPECT_EQ(collection[c.count - 1]->n, c.last);
        }
    }
}

TEST(SynchronizedCollection, CallablesMayUseTheCollectionAndSnapshotsStayPut)
{
    SynchronizedCollection<Item> collection;
    collection.append(item(1));
    collection.append(item(2));
    auto snapshot = collection.copyArray();
    // The loop visits only the two elements present at the start; if it also saw the appended ones
    // it would never end. Items 1 and 2 add 11 and 12.
    collection.forEach([&](const std::shared_ptr<Item>& i) { collection.append(item(i->n + 10)); });
    EXPECT_EQ(numbers(collection.copyArray()), (std::vector<int>{1, 2, 11, 12}));
    EXPECT_EQ(numbers(snapshot), (std::vector<int>{1, 2}));
    // The predicate asks the same collection for its count, which is 4, so only 11 and 12 pass.
    auto big = collection.filter([&](const std::shared_ptr<Item>& i) { return i->n > collection.count(); });
    EXPECT_EQ(numbers(big), (std::vector<int>{11, 12}));
    // Both 2 and 12 are even; the first in order is returned.
    EXPECT_EQ(collection.find([](const std::shared_ptr<Item>& i) { return i->n % 2 == 0; })->n, 2);
    EXPECT_FALSE(collection.find([](const std::shared_ptr<Item>& i) { return i->n > 100; }));
}
