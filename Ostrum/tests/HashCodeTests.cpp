/*
 * Pins exact results of the two hash functions and the address default of HasHashCode, since event
 * ids are built from these values.
 */
#include "Ostrum/HashCode.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(HashCode, HashCombinesSeedAndValue)
{
    struct Case {
        std::uint64_t seed, value, expected;
    };
    // For {1, 2}, 2 + 0x9e3779b9 + (1 << 6) is 0x9e3779fb, and xor with the seed 1 gives
    // 0x9e3779fa.
    const Case cases[] = {
        {0, 0, 0x9e3779b9ULL},
        {1, 2, 0x9e3779faULL},
        // The additions wrap modulo 2^64 and the right shift is logical.
        {0, 0xffffffffffffffffULL, 0x9e3779b8ULL},
        {0x8000000000000000ULL, 0, 0x8000000000000000ULL ^ (0x9e3779b9ULL + 0x2000000000000000ULL)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Zyr::hash(c.seed, c.value), c.expected) << c.seed << ", " << c.value;
    }
}

TEST(HashCode, Fnv1aMatchesTheReferenceVectors)
{
    EXPECT_EQ(Zyr::hash_fnv1a(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(Zyr::hash_fnv1a("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(Zyr::hash_fnv1a("foobar"), 0x85944171f73967e8ULL);
}

TEST(HashCode, DefaultHashCodeIsTheObjectsAddress)
{
    const HasHashCode object;
    EXPECT_EQ(object.getHashCode(), reinterpret_cast<std::uintptr_t>(&object));
}
