/*
 * Checks the percent-encoding of text into one path segment and the filling of placeholders in a
 * path template, where fill() inserts its value in that encoded form.
 */
#include "Keldar/Server/RequestPath.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

TEST(RequestPathTest, EachArgumentBecomesExactlyOneSegment)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"42", "42"},
        {"abc-._~XYZ", "abc-._~XYZ"},
        {"", ""},
        {"a/b?c", "a%2Fb%3Fc"},
        {"#frag", "%23frag"},
        {"a b%", "a%20b%25"},
        {"{id}", "%7Bid%7D"},
        {"$&'()*+,;=:@[]!", "%24%26%27%28%29%2A%2B%2C%3B%3D%3A%40%5B%5D%21"},
        {"\xC3\xA9", "%C3%A9"},
        // Dot segments would be collapsed by URL normalisation.
        {".", "%2E"},
        {"..", "%2E%2E"},
        {"...", "..."},
        {"../x", "..%2Fx"},
        {".hidden", ".hidden"},
    };
    for (const auto& [text, encoded] : cases)
        EXPECT_EQ(RequestPath::encodeSegment(text), encoded) << text;
}

TEST(RequestPathTest, FillReplacesEveryOccurrenceAndNeverRescansInsertedText)
{
    EXPECT_EQ(RequestPath::fill("/device/file/{id}", "{id}", "42"), "/device/file/42");
    EXPECT_EQ(RequestPath::fill("/a/{id}/b/{id}", "{id}", "x y"), "/a/x%20y/b/x%20y");
    // The dollar sign lies outside the placeholder, so an empty value leaves it as the end of the
    // path.
    EXPECT_EQ(RequestPath::fill("/device/link/getLink/${token}", "{token}", ""), "/device/link/getLink/$");
    // The inserted braces are encoded, giving /%7Bb%7D/{b}, so the next fill can match just the
    // template's own {b}.
    const std::string once = RequestPath::fill("/{a}/{b}", "{a}", "{b}");
    EXPECT_EQ(RequestPath::fill(once, "{b}", "v"), "/%7Bb%7D/v");
}

} // namespace
