/*
 * Checks that Number keeps booleans apart from numeric values, compares numbers by value across
 * integer and floating types, and preserves that distinction when it reads JSON.
 */
#include "Halvik/Util/Number.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

using Halvik::Number;

TEST(Number, BooleansAreNotTheIntegersZeroAndOne)
{
    const Number yes = true;
    const Number one = 1;
    EXPECT_TRUE(yes.isBool());
    EXPECT_FALSE(one.isBool());
    EXPECT_FALSE(yes == one);
    EXPECT_TRUE(yes != one);
    // A boolean and a number have no order, so all four relations are false and only != holds.
    EXPECT_FALSE(yes < one);
    EXPECT_FALSE(yes > one);
    EXPECT_FALSE(yes <= one);
    EXPECT_FALSE(yes >= one);
    EXPECT_TRUE(Number(false) != Number(0));
    EXPECT_TRUE(Number(true) == Number(true));
    EXPECT_TRUE(Number(false) < Number(true));
}

TEST(Number, NumbersCompareByValue)
{
    EXPECT_TRUE(Number(1) == Number(1.0));
    EXPECT_TRUE(Number(2) > Number(1.5));
    EXPECT_TRUE(Number(-1) < Number(0u));
    // Cast to a signed type, the left side would turn into -1 and compare as smaller.
    EXPECT_TRUE(Number(uint64_t(18446744073709551615u)) > Number(INT64_MAX));
    // Both values round to 2^63 as doubles, so they must be compared as integers.
    EXPECT_TRUE(Number(INT64_MAX) != Number(INT64_MAX - 1));
    EXPECT_TRUE(Number(3) <= Number(3.0));
    EXPECT_TRUE(Number(3) >= Number(2));
    EXPECT_FALSE(Number(std::nan("")) == Number(std::nan("")));
}

TEST(Number, FromJson)
{
    EXPECT_TRUE(Number::fromJson(nlohmann::json(true))->isBool());
    EXPECT_TRUE(*Number::fromJson(nlohmann::json(1)) == Number(1.0));
    EXPECT_TRUE(*Number::fromJson(nlohmann::json(true)) != *Number::fromJson(nlohmann::json(1)));
    // A numeric string is not parsed, and a JSON null gives no number either.
    EXPECT_FALSE(Number::fromJson(nlohmann::json("1")));
    EXPECT_FALSE(Number::fromJson(nlohmann::json()));
}
