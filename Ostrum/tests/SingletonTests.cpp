/*
 * Checks that a shared object is made on first use, constructed once even when threads race for
 * it, and reported when its own constructor asks for it. Each test has a type of its own, because
 * the instances and the static counters outlive a single test.
 */
#include "Ostrum/Singleton.h"

#include "TestSupport/AtOnce.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace {
struct Plain {
    int value = 7;
};

// Its first construction reaches its own singleton, as a constructor that
// uses a service which in turn needs this one would.
struct ReachesItself {
    static inline int constructed = 0;
    ReachesItself()
    {
        // The counter stops the recursion: a nested call may construct a second object, and
        // without this check that one would recurse as well, without end.
        if (++constructed == 1) {
            Zyr::singletonInstance<ReachesItself, ReachesItself>();
        }
    }
};
// Slow to make, so that callers arriving together all find it missing.
struct SlowToMake {
    static inline std::atomic<int> constructed{0};
    SlowToMake()
    {
        ++constructed;
        for (int i = 0; i < 2000; ++i) {
            std::this_thread::yield();
        }
    }
};
} // namespace

TEST(Singleton, MadeOnceAndKept)
{
    const auto shared = [] { return &Zyr::singletonInstance<Plain, Plain>(); };
    Plain* first = shared();
    first->value = 8;
    EXPECT_EQ(shared(), first);
    EXPECT_EQ(shared()->value, 8);
}

TEST(Singleton, AUseDuringConstructionIsReported)
{
    VelmorTest::CoreLogCapture capture;
    Zyr::singletonInstance<ReachesItself, ReachesItself>();
    const auto failed = capture.onChannel("ASSERT_FAILED");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].message.find("!Singleton_constructing (0)"), std::string::npos) << failed[0].message;
}

TEST(Singleton, ThreadsThatMakeTheFirstCallTogetherShareOneObject)
{
    VelmorTest::CoreLogCapture capture;
    std::mutex mutex;
    std::set<SlowToMake*> seen;
    VelmorTest::runAtOnce(8, [&] {
        // The call stays outside the lock, since holding the mutex here would line the threads up
        // and hide a race. Only the insert needs it, as std::set is not synchronized.
        SlowToMake* got = &Zyr::singletonInstance<SlowToMake, SlowToMake>();
        std::lock_guard<std::mutex> lock(mutex);
        seen.insert(got);
    });
    EXPECT_EQ(SlowToMake::constructed.load(), 1);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_TRUE(capture.onChannel("ASSERT_FAILED").empty());
}
