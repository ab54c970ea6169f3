#include "Ostrum/Singleton.h"

#include "TestSupport/Core/CoreLogCapture.h"

#include <gtest/gtest.h>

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
        if (++constructed == 1) {
            Zyr::singletonInstance<ReachesItself, ReachesItself>();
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
