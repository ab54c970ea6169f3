#include "Halvik/Util/ArrayUtil.h"
#include "Halvik/Util/URLExtensions.h"
#include "Halvik/Util/UUIDExtensions.h"

#include <gtest/gtest.h>

using namespace Halvik;

TEST(UUIDExtensions, UpperCaseTextRoundTrip)
{
    const auto uuid = UUIDExtensions::fromString(std::string("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    ASSERT_TRUE(uuid);
    EXPECT_EQ(UUIDExtensions::toString(*uuid), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(UUIDExtensions::fromString(UUIDExtensions::toString(*uuid)), uuid);
    for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}",
                            "E621E1F8-C36C-495A-93FC-0C247A3E6E5G", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
                            "E621E1F8+C36C-495A-93FC-0C247A3E6E5F"}) {
        EXPECT_FALSE(UUIDExtensions::fromString(std::string(bad))) << bad;
    }
    EXPECT_FALSE(UUIDExtensions::fromString(std::nullopt));
}

TEST(URLExtensions, PathComponentsWithSlashesTrimmed)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(URLExtensions::pathComponentsWithSlashesTrimmed("https://host/a/b/"), (V{"a", "b"}));
    EXPECT_EQ(URLExtensions::pathComponentsWithSlashesTrimmed("https://host:8443/a/b%20c?q=/x#/y"),
              (V{"a", "b c"}));
    EXPECT_EQ(URLExtensions::pathComponentsWithSlashesTrimmed("https://host"), V{});
    EXPECT_EQ(URLExtensions::pathComponentsWithSlashesTrimmed("https://host/"), V{});
    EXPECT_EQ(URLExtensions::pathComponentsWithSlashesTrimmed("file:///tmp//x"), (V{"tmp", "x"}));
    EXPECT_EQ(URLExtensions::pathComponentsWithSlashesTrimmed("relative/path"), (V{"relative", "path"}));
}

TEST(ArrayUtil, LookupsAnswerAbsentOutsideTheArray)
{
    const std::vector<int> v{10, 20, 30};
    EXPECT_FALSE(ArrayUtil::get(v, -1));
    EXPECT_FALSE(ArrayUtil::get(v, 3));
    EXPECT_EQ(ArrayUtil::get(v, 2), 30);
    EXPECT_EQ(ArrayUtil::find(v, [](int x) { return x > 15; }), 20);
    EXPECT_FALSE(ArrayUtil::find(v, [](int x) { return x > 30; }));
    EXPECT_EQ(ArrayUtil::indexOf(v, [](int x) { return x == 30; }), 2);
    EXPECT_FALSE(ArrayUtil::indexOf(v, [](int x) { return x == 31; }));
    EXPECT_EQ(ArrayUtil::toNativeArray(std::span(v).subspan(1)), (std::vector<int>{20, 30}));

    std::vector<int> copy = ArrayUtil::copyArray(v);
    copy.push_back(40);
    copy[0] = 0;
    EXPECT_EQ(v, (std::vector<int>{10, 20, 30}));
}
