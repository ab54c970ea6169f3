#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/JSON/JsonWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

namespace {

TEST(JsonWriterTest, SameKeyTwiceKeepsTheSecondValue)
{
    JsonWriter writer;
    writer.write("k", std::string("first"));
    writer.write("k", 2);
    EXPECT_EQ(writer.getString(), "{\n    \"k\": 2\n}");
}

TEST(JsonWriterTest, EmptyWriterRendersAnEmptyObject) { EXPECT_EQ(JsonWriter().getString(), "{}"); }

TEST(JsonWriterTest, TimesAreMillisecondsSinceTheEpoch)
{
    JsonWriter writer;
    writer.write("t", std::chrono::system_clock::time_point(std::chrono::milliseconds(1500)));
    EXPECT_EQ(writer.getObject().at("t"), 1500);
    EXPECT_TRUE(writer.getObject().at("t").is_number_integer());
}

TEST(JsonWriterTest, ValuesKeepTheirJsonTypes)
{
    JsonWriter writer;
    writer.write("int", 7);
    writer.write("long", 7LL);
    writer.write("unsigned", 7u);
    writer.write("bool", true);
    writer.write("double", 51.0);
    writer.write("text", "t");
    writer.write("array", JsonArray{1, "two"});
    writer.write("object", JsonObject{{"x", 1}});
    auto back = JsonWrapper::make(writer.getString());
    const std::vector<std::pair<const char*, int>> types{{"int", 4},    {"long", 4},  {"unsigned", 4},
                                                         {"bool", 3},   {"double", 5}, {"text", 2},
                                                         {"array", 1},  {"object", 0}};
    for (const auto& [key, type] : types)
        EXPECT_EQ(back->valueType(key), type) << key;
}

TEST(JsonWriterTest, NonAsciiTextReadsBackToTheSameBytes)
{
    const std::string text = "caf\xC3\xA9 \xF0\x9F\x93\x84"; // "café" and a four-byte character
    JsonWriter writer;
    writer.write("k", text);

    const std::string raw = writer.getString();
    EXPECT_NE(raw.find(text), std::string::npos); // written as its UTF-8 bytes
    EXPECT_EQ(JsonWrapper::make(raw)->getString("k"), text);

    std::ostringstream out;
    writer.writeToStream(out);
    EXPECT_EQ(out.str().find('\xC3'), std::string::npos); // escaped by code point
    EXPECT_EQ(JsonWrapper::make(out.str())->getString("k"), text);
}

TEST(JsonWriterTest, StaticRenderersUseTheSameForm)
{
    EXPECT_EQ(JsonWriter::objectToString(JsonObject{{"b", 1.5}, {"a", "\xC3\xA9"}}),
              "{\n    \"a\": \"\xC3\xA9\",\n    \"b\": 1.5\n}");
    EXPECT_EQ(JsonWriter::arrayToString(JsonArray{1, 2.0}), "[\n    1,\n    2.0\n]");
}

} // namespace
