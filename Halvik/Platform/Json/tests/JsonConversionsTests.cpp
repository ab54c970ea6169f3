/*
 * Checks that JSON values convert to C++ types by fixed rules and that typed lists convert back to
 * JSON. The integer cases run through the single value, the optional value and the object member
 * alike, so the three paths must agree.
 */
#include "Halvik/Platform/Json/JsonConversions.h"

#include <gtest/gtest.h>

using namespace Halvik;

namespace {

// Smallest type that converts both ways. Its constructor throws when "name" is missing or is not
// text, so the tests always supply it.
struct Record : JsonConvertible {
    explicit Record(const JsonObject& json) : name(json.at("name").get<std::string>()) {}
    JsonObject toJson() const override { return {{"name", name}}; }
    std::string name;
};

// Checked while compiling, so a Record that no longer meets the concept stops the build instead of
// failing a test.
static_assert(JsonConstructible<Record>);

} // namespace

TEST(JsonConversions, Truncation)
{
    // Fractions are cut toward zero, so -3.9 gives -3 and not -4. 1e30 and 2^63, one above the
    // largest int64, give absent rather than a wrapped number.
    const std::pair<JsonValue, std::optional<std::int64_t>> cases[] = {
        {3.9, 3}, {-3.9, -3}, {7, 7}, {true, 1}, {false, 0}, {"5", std::nullopt}, {nullptr, std::nullopt},
        {JsonArray{1}, std::nullopt}, {1e30, std::nullopt}, {JsonValue(std::uint64_t(1) << 63), std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(truncatedInt64(value), expected) << value.dump();
        EXPECT_EQ(fromAnyObject<std::int64_t>(value), expected) << value.dump();
        EXPECT_EQ(getFromJsonObject<std::int64_t>(JsonObject{{"k", value}}, "k"), expected) << value.dump();
    }
    EXPECT_EQ(getFromJsonObject<std::int64_t>(JsonObject{}, "k"), std::nullopt);
    EXPECT_EQ(fromAnyObject<std::int64_t>(std::nullopt), std::nullopt);
}

TEST(JsonConversions, ArraysOfOneKind)
{
    const JsonArray mixed{"a", 1, "b", 2.5, true};
    EXPECT_EQ(convertArrayOfAnyObject<std::string>(mixed), (std::vector<std::string>{"a", "b"}));
    // Elements that do not convert are skipped and the rest keep their order: "a" and "b" drop
    // out, 2.5 is cut to 2 and true becomes 1.
    EXPECT_EQ(convertArrayOfAnyObject<std::int64_t>(mixed), (std::vector<std::int64_t>{1, 2, 1}));
    // An absent array stays absent and does not become an empty list.
    EXPECT_EQ(convertArrayOfAnyObject<std::string>(std::nullopt), std::nullopt);
}

TEST(JsonConversions, ListToJson)
{
    using Element = std::variant<std::int64_t, Record, std::string>;
    const std::vector<Element> list{std::int64_t{42}, Record(JsonObject{{"name", "r"}}), std::string("text")};
    const auto array = toJson(list);
    // Stops the test here on a wrong size, because the lines below index up to 2.
    ASSERT_EQ(array.size(), 3u);
    EXPECT_TRUE(array[0].is_number_integer());
    EXPECT_EQ(array[0], 42);
    EXPECT_EQ(array[1], (JsonObject{{"name", "r"}}));
    EXPECT_EQ(array[2], "text");

    const std::vector<std::shared_ptr<Record>> records{std::make_shared<Record>(JsonObject{{"name", "p"}})};
    EXPECT_EQ(toJson(records)[0], (JsonObject{{"name", "p"}}));
    EXPECT_EQ(toJson(std::int64_t{5}), 5);
}
