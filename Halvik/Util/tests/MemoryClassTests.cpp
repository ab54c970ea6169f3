/*
 * Checks how a byte count is sorted into one of three memory classes and how raw values 1 to 3 map
 * to those classes and back.
 */
#include "Halvik/Util/MemoryClass.h"

#include <gtest/gtest.h>

#include <unordered_set>

using Halvik::MemoryClass;

TEST(MemoryClass, BoundsBelongToTheLowerClass)
{
    // The bounds are 2^30 and 2^31 bytes. A size equal to a bound stays in the lower class and one
    // byte more moves up; negative sizes land in class 1.
    const struct {
        int64_t bytes;
        int raw;
    } cases[] = {{0, 1},          {-1, 1},         {INT64_MIN, 1},  {1073741824, 1},
                 {1073741825, 2}, {2147483648, 2}, {2147483649, 3}, {INT64_MAX, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(MemoryClass::fromMemorySizeInBytes(c.bytes).rawValue(), c.raw) << c.bytes;
    }
}

TEST(MemoryClass, RawValues)
{
    EXPECT_FALSE(MemoryClass::fromRawValue(0));
    EXPECT_FALSE(MemoryClass::fromRawValue(4));
    EXPECT_EQ(MemoryClass::fromRawValue(2), MemoryClass::medium);
    const auto all = MemoryClass::allCases();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].rawValue(), 1);
    EXPECT_EQ(all[1].rawValue(), 2);
    EXPECT_EQ(all[2].rawValue(), 3);
    // An unordered set needs a hash for MemoryClass that agrees with its equality.
    const std::unordered_set<MemoryClass> set(all.begin(), all.end());
    EXPECT_EQ(set.count(MemoryClass::high), 1u);
}
