/*
 * Checks what JsonIOS reads and writes and, above all, where each failure goes. Depending on the
 * call, a failure is printed to stdout, written to the log, thrown, or shown by nothing but an
 * empty result, so the failure tests capture the channels they expect to stay silent as well. The
 * fixture provides a temporary folder and a JsonIOS on a real FilesystemIOS. The last tests add
 * Stamped, whose two conversion functions carry a date and bytes through encode and decode.
 */
#include "Halvik/Platform/Filesystem/FilePath.h"
#include "Halvik/Platform/Filesystem/IOError.h"
#include "Halvik/iOS/PlatformIOS/BytesIOS.h"
#include "Halvik/iOS/PlatformIOS/FilesystemIOS.h"
#include "Halvik/iOS/PlatformIOS/JsonIOS.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Halvik;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

namespace {

class JsonIOSTest : public ::testing::Test {
protected:
    // Only builds a path inside the temporary folder; the file need not exist, which the
    // missing.json test relies on.
    FilePathPtr file(const std::string& name) { return std::make_shared<FilePath>((dir / name).string(), fs); }

    VelmorTest::TempDir dir;
    FilesystemPtr fs = std::make_shared<FilesystemIOS>();
    // Members are initialised in the order they are declared, so fs has to stay above json.
    JsonIOS json{fs};
};

} // namespace

TEST_F(JsonIOSTest, ParseReportsOnlyRealFailures)
{
    struct Case {
        const char* text;
        bool object;   // parse gives an object
        bool array;    // parseArray gives an array
        bool reported; // a failure line is printed (by each call)
    };
    const Case cases[] = {
        {"{}", true, false, false},
        {"{\"a\":1}", true, false, false},
        {"[1,2]", false, true, false},
        {"3", false, false, true},
        {"\"text\"", false, false, true},
        {"not-json", false, false, true},
        {"", false, false, true},
    };
    // Both calls run on each text. "{}" gives parseArray no value yet prints nothing, because
    // well-formed JSON of the other container kind is not reported; "3" is neither kind, so both
    // calls report it.
    for (const auto& c : cases) {
        CaptureStdout();
        EXPECT_EQ(json.parse(std::string(c.text)).has_value(), c.object) << c.text;
        auto out = GetCapturedStdout();
        // rfind from position 0 can match only at the very start, so this tests for a prefix.
        EXPECT_EQ(out.rfind("Error parsing json: ", 0) == 0, c.reported) << c.text << " printed: " << out;

        CaptureStdout();
        EXPECT_EQ(json.parseArray(c.text).has_value(), c.array) << c.text;
        out = GetCapturedStdout();
        EXPECT_EQ(out.rfind("Error parsing json: ", 0) == 0, c.reported) << c.text << " printed: " << out;
    }
}

TEST_F(JsonIOSTest, NumbersKeepTheirKind)
{
    auto object = json.parse(std::string(R"({"i": 3, "d": 3.0, "n": -4, "b": true})"));
    ASSERT_TRUE(object);
    EXPECT_TRUE(object->at("i").is_number_integer());
    EXPECT_TRUE(object->at("d").is_number_float());
    EXPECT_TRUE(object->at("b").is_boolean());
    auto text = json.stringify(*object);
    ASSERT_TRUE(text);
    // Had 3.0 been written as 3, the next parse would make it an integer.
    EXPECT_NE(text->find("3.0"), std::string::npos) << "doubles read back as doubles: " << *text;
}

TEST_F(JsonIOSTest, StringifySortsKeysAndPrettyPrints)
{
    JsonObject object;
    // "b" goes in before "a", so finding "a" first in the text shows sorting and not insertion
    // order.
    object["b"] = 1;
    object["a"] = JsonArray{1, "x"};
    auto text = json.stringify(object);
    ASSERT_TRUE(text);
    EXPECT_LT(text->find("\"a\""), text->find("\"b\""));
    EXPECT_NE(text->find('\n'), std::string::npos);
    EXPECT_EQ(*json.parse(*text), object);
}

TEST_F(JsonIOSTest, StringifyOfUnwritableObjectPrintsAndLeavesTheFileAlone)
{
    auto target = file("out.json");
    target->writeString("old");
    // JSON has no NaN, and the byte 0xFF never occurs in valid UTF-8, so neither value can be
    // written.
    for (JsonValue bad : {JsonValue(std::numeric_limits<double>::quiet_NaN()), JsonValue(std::string("\xFF"))}) {
        JsonObject object{{"bad", bad}};
        CaptureStdout();
        EXPECT_NO_THROW(json.stringifyToFile(object, *target));
        EXPECT_EQ(GetCapturedStdout().rfind("Error stringifying json: ", 0), 0u);
        // A write that emptied the file before the text was ready would lose "old" here.
        EXPECT_EQ(target->readString(), "old");
    }
}

TEST_F(JsonIOSTest, StringifyOfUnwritableArrayLogsAnError)
{
    VelmorTest::HalvikLogCapture capture;
    CaptureStdout();
    // The same kind of failure as with an object takes another channel for an array: stdout stays
    // empty and one error line goes to the log.
    EXPECT_FALSE(json.stringify(JsonArray{std::numeric_limits<double>::infinity()}));
    EXPECT_EQ(GetCapturedStdout(), "");
    auto lines = capture.matching("Error stringifying json");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, ErrorLevel::error);
    EXPECT_TRUE(lines[0].error);
    EXPECT_NE(lines[0].message.find("stringify"), std::string::npos);
}

TEST_F(JsonIOSTest, FilesRoundTrip)
{
    JsonObject object{{"name", "x"}, {"n", 2}};
    json.stringifyToFile(object, *file("o.json"));
    EXPECT_EQ(json.parseObjectFromFile(*file("o.json")), object);

    JsonArray array{1, "two", 3.5};
    json.stringifyToFile(array, *file("a.json"));
    EXPECT_EQ(json.parseArrayFromFile(*file("a.json")), array);
}

TEST_F(JsonIOSTest, UnreadableFilesReportDifferently)
{
    VelmorTest::HalvikLogCapture capture;
    CaptureStdout();
    EXPECT_FALSE(json.parseObjectFromFile(*file("missing.json")));
    EXPECT_TRUE(capture.lines().empty()) << "an unreadable object file is not reported";

    // The same missing file gives no value here either, but the array version logs one warning
    // that names the method.
    EXPECT_FALSE(json.parseArrayFromFile(*file("missing.json")));
    // The capture began before the object read, so this covers both calls.
    EXPECT_EQ(GetCapturedStdout(), "");
    auto lines = capture.matching("Unexpected exception running task: Error reading file: ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, ErrorLevel::warn);
    EXPECT_TRUE(lines[0].error);
    EXPECT_NE(lines[0].message.find("parseArrayFromFile"), std::string::npos);
}

TEST_F(JsonIOSTest, WriteErrorsReachTheCaller)
{
    // The parent folders do not exist. Unlike a value that can't be written as JSON, which is only
    // printed, a failed write is thrown.
    EXPECT_THROW(json.stringifyToFile(JsonObject{{"a", 1}}, *file("no/such/folder.json")), IOError);
}

namespace {

struct Stamped {
    std::string name;
    Date when;
    BytesPtr data;
};

// The JSON library finds to_json and from_json through the namespace of their argument, so both
// must stay in the one that holds Stamped.
void to_json(JsonValue& json, const Stamped& s)
{
    json = JsonValue{{"name", s.name}, {"when", s.when}, {"data", s.data}};
}

void from_json(const JsonValue& json, Stamped& s)
{
    // at() throws on a missing key, so a record without "when" fails to decode; "data" must be
    // present too, though it may be null.
    json.at("name").get_to(s.name);
    json.at("when").get_to(s.when);
    json.at("data").get_to(s.data);
}

BytesPtr textBytes(const std::string& text)
{
    return std::make_shared<BytesIOS>(text);
}

} // namespace

TEST_F(JsonIOSTest, EncodeWritesUtcDatesAndBase64Data)
{
    // 2019-03-08T10:15:30.123Z
    Stamped record{"r", Date::fromTimeIntervalSince1970(1552040130.123), textBytes("hi")};
    // A zone far from UTC exposes a formatter that uses local time: in Sydney this instant is
    // 21:15, not 10:15.
    VelmorTest::ScopedTimeZone zone("Australia/Sydney");
    auto text = json.encode(record);
    ASSERT_TRUE(text);
    auto back = json.parse(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->at("when"), "2019-03-08T10:15:30.123Z");
    // "hi" is two bytes, which base64 turns into three characters and one "=" of padding.
    EXPECT_EQ(back->at("data"), "aGk=");
}

TEST_F(JsonIOSTest, DecodeReadsNumericZones)
{
    // 20:15:30 at +1000 is 10:15:30 UTC, the same instant as in the encode test.
    auto record = json.decode<Stamped>(
        *textBytes(R"({"name": "r", "when": "2019-03-08T20:15:30.123+1000", "data": "aGk="})"));
    EXPECT_EQ(record.name, "r");
    EXPECT_EQ(record.when.millisSince1970(), 1552040130123);
    EXPECT_EQ(record.data->toString(), "hi");

    // A null "data" decodes to a null pointer and is not an error.
    auto utc = json.decode<Stamped>(*textBytes(R"({"name": "r", "when": "2019-03-08T10:15:30.123+0000", "data": null})"));
    EXPECT_EQ(utc.when.millisSince1970(), 1552040130123);
    EXPECT_FALSE(utc.data);
}

TEST_F(JsonIOSTest, DecodeFailuresAreThrown)
{
    // Each text fails at a different step: the syntax, a missing key, the date, the base64. The
    // last two have all their keys, so only the value can be at fault.
    const char* bad[] = {
        "not json",
        R"({"name": "r"})",
        R"({"name": "r", "when": "yesterday", "data": null})",
        R"({"name": "r", "when": "2019-03-08T10:15:30.123+0000", "data": "%%%"})",
    };
    for (const char* text : bad) {
        EXPECT_ANY_THROW(json.decode<Stamped>(*textBytes(text))) << text;
    }
}
