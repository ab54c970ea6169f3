/*
 * Checks small value helpers: UUID text conversion, splitting and parsing of URLs, and array
 * lookups. Malformed text and positions outside an array give an empty optional rather than an
 * error. The two URL functions differ on purpose-relevant points: one returns decoded path
 * components and also takes relative paths, the other requires a scheme and leaves the path
 * encoded.
 */
#include "Halvik/Util/ArrayUtil.h"
#include "Halvik/Util/URLExtensions.h"
#include "Halvik/Util/UUIDExtensions.h"

#include <gtest/gtest.h>

using namespace Halvik;

TEST(UUIDExtensions, UpperCaseTextRoundTrip)
{
    // Lower-case input is accepted, but the text form is always upper case, so only the parsed
    // value survives a round trip unchanged.
    const auto uuid = UUIDExtensions::fromString(std::string("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    ASSERT_TRUE(uuid);
    EXPECT_EQ(UUIDExtensions::toString(*uuid), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(UUIDExtensions::fromString(UUIDExtensions::toString(*uuid)), uuid);
    // Only the 36-character hyphenated form parses. Refused are empty text, missing hyphens,
    // braces, the non-hex "G", a last group one digit short, and a "+" in place of a hyphen.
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
    // Port, query and fragment are left out even though the last two contain slashes, and "%20" is
    // decoded to a space.
    EXPECT_EQ(URLExtensions::pathComponentsWithSlashesTrimmed("https://host:8443/a/b%20c?q=/x#/y"),
              (V{"a", "b c"}));
    EXPECT_EQ(URLExtensions::pathComponentsWithSlashesTrimmed("https://host"), V{});
    EXPECT_EQ(URLExtensions::pathComponentsWithSlashesTrimmed("https://host/"), V{});
    // Doubled slashes do not produce an empty component.
    EXPECT_EQ(URLExtensions::pathComponentsWithSlashesTrimmed("file:///tmp//x"), (V{"tmp", "x"}));
    EXPECT_EQ(URLExtensions::pathComponentsWithSlashesTrimmed("relative/path"), (V{"relative", "path"}));
}

TEST(URLExtensions, AbsoluteURLsGiveSchemeHostAndPathAndOtherTextsNone)
{
    struct Row {
        const char* text;
        bool parses;
        const char* scheme;
        std::optional<std::string> host;
        const char* path;
    };
    // User info and port are not part of the host, an IPv6 host keeps its brackets, and "%2F"
    // stays encoded so that it cannot be mistaken for a separator. Refused are texts without a
    // scheme, a scheme that starts with a digit, a raw space, a broken percent escape and an
    // unclosed bracket.
    for (const Row& row : {
             Row{"velmorforms://weburl/h.example/velmorforms/3", true, "velmorforms", "weburl", "/h.example/velmorforms/3"},
             Row{"velmorforms://form/9f1c2d3e-4b5a-4978-8a9b-0c1d2e3f4a5b", true, "velmorforms", "form",
                 "/9f1c2d3e-4b5a-4978-8a9b-0c1d2e3f4a5b"},
             Row{"https://ann:pw@h.example:8443/a?q=1#f", true, "https", "h.example", "/a"},
             Row{"http://[::1]:80/x", true, "http", "[::1]", "/x"},
             Row{"velmorforms:///a", true, "velmorforms", "", "/a"},
             Row{"mailto:ann@h.example", true, "mailto", std::nullopt, "ann@h.example"},
             Row{"velmorforms://uuid/a%2Fb", true, "velmorforms", "uuid", "/a%2Fb"},
             Row{"no scheme here", false, "", std::nullopt, ""},
             Row{"/only/a/path", false, "", std::nullopt, ""},
             Row{"1abc://h/x", false, "", std::nullopt, ""},
             Row{"velmorforms://uuid/a b", false, "", std::nullopt, ""},
             Row{"velmorforms://uuid/%zz", false, "", std::nullopt, ""},
             Row{"http://[::1/x", false, "", std::nullopt, ""},
         }) {
        const auto url = URLExtensions::parseAbsoluteURL(row.text);
        ASSERT_EQ(url.has_value(), row.parses) << row.text;
        if (url) {
            EXPECT_EQ(url->scheme, row.scheme) << row.text;
            EXPECT_EQ(url->host, row.host) << row.text;
            EXPECT_EQ(url->path, row.path) << row.text;
        }
    }
}

TEST(ArrayUtil, LookupsAnswerAbsentOutsideTheArray)
{
    const std::vector<int> v{10, 20, 30};
    EXPECT_FALSE(ArrayUtil::get(v, -1));
    EXPECT_FALSE(ArrayUtil::get(v, 3));
    EXPECT_EQ(ArrayUtil::get(v, 2), 30);
    // Both 20 and 30 qualify; the first one is returned.
    EXPECT_EQ(ArrayUtil::find(v, [](int x) { return x > 15; }), 20);
    EXPECT_FALSE(ArrayUtil::find(v, [](int x) { return x > 30; }));
    EXPECT_EQ(ArrayUtil::indexOf(v, [](int x) { return x == 30; }), 2);
    EXPECT_FALSE(ArrayUtil::indexOf(v, [](int x) { return x == 31; }));
    // Turns a view of part of the array into a vector of its own.
    EXPECT_EQ(ArrayUtil::toNativeArray(std::span(v).subspan(1)), (std::vector<int>{20, 30}));

    std::vector<int> copy = ArrayUtil::copyArray(v);
    // Growing and overwriting the copy must leave the source as it was.
    copy.push_back(40);
    copy[0] = 0;
    EXPECT_EQ(v, (std::vector<int>{10, 20, 30}));
}
