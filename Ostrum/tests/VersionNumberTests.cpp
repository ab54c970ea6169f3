#include "Ostrum/VersionNumber.h"

#include "TestSupport/Core/CoreLogCapture.h"

#include <gtest/gtest.h>

#include <array>

namespace {

std::array<std::int32_t, 4> parts(const VersionNumberPtr& v)
{
    return {v->getMajor(), v->getMinor(), v->getRevision(), v->getBuild()};
}

TEST(VersionNumberTest, ReadsUpToFourParts)
{
    const std::pair<std::string, std::array<std::int32_t, 4>> cases[] = {
        {"6.3", {6, 3, 0, 0}},        {"6.3.1.250.9", {6, 3, 1, 250}}, {"6.x.1", {6, 0, 1, 0}},
        {"1..2", {1, 0, 2, 0}},       {"", {0, 0, 0, 0}},              {"NA.2", {0, 2, 0, 0}},
        {"-1.2.3.4", {-1, 2, 3, 4}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parts(VersionNumber::read(text)), expected) << text;
    }
}

TEST(VersionNumberTest, BadPiecesAreLoggedByTheConversion)
{
    VelmorTest::CoreLogCapture capture;
    VersionNumber::read("6.x.NA");
    const auto lines = capture.onChannel("StringUtil");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "Could not parse string to int. Input string was: x");
}

TEST(VersionNumberTest, OrdersPartByPart)
{
    const auto read = VersionNumber::read;
    EXPECT_TRUE(read("6.3")->isLessThan(read("6.3.0.1")));
    EXPECT_TRUE(read("10.0")->isGreaterOrEqualTo(read("9.9.9.9")));
    EXPECT_FALSE(read("10.0")->isLessThan(read("9.9.9.9")));
    EXPECT_TRUE(read("6.3")->isGreaterOrEqualTo(read("6.3.0.0")));
    EXPECT_TRUE(read("6.3")->equals(read("6.3.0.0")));
    EXPECT_FALSE(read("6.3")->equals(read("6.3.0.1")));
    EXPECT_TRUE(VersionNumber(-1, 0, 0, 0) < VersionNumber(0, 0, 0, 0));

    const VersionNumberPtr none;
    EXPECT_FALSE(read("1")->equals(none));
    EXPECT_FALSE(read("1")->isLessThan(none));
    EXPECT_FALSE(read("1")->isGreaterOrEqualTo(none));
}

} // namespace
