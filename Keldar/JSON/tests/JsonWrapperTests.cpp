#include "Keldar/JSON/JsonBackedModelObject.h"
#include "Keldar/JSON/JsonMapping.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/JSON/tests/LogChannels.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <future>
#include <stdexcept>

using VelmorTest::CoreLogCapture;

namespace {

class JsonWrapperTest : public ::testing::Test {
protected:
    void SetUp() override { VelmorTest::showDebugLines({"JsonWrapper"}); }
    CoreLogCapture log;
};

TEST_F(JsonWrapperTest, KeysComeInAscendingByteOrder)
{
    auto doc = JsonWrapper::make(R"({"b": 1, "B": 2, "a": 3})");
    EXPECT_EQ(doc->keyset(), (std::vector<std::string>{"B", "a", "b"}));
    EXPECT_EQ(doc->getKeys(), doc->keyset());
}

TEST_F(JsonWrapperTest, NullMemberCountsAsAbsentButStays)
{
    auto doc = JsonWrapper::make(R"({"x": null})");
    EXPECT_FALSE(doc->hasKey("x"));
    EXPECT_EQ(doc->valueType("x"), 6);
    EXPECT_EQ(doc->valueType("missing"), 6);
    EXPECT_FALSE(doc->removeKey("x"));
    EXPECT_EQ(doc->keyset(), std::vector<std::string>{"x"});
    EXPECT_EQ(doc->getString("x"), "");
    EXPECT_EQ(log.matching("Value for key \"x\" is null_type not str_type").size(), 1u);
}

TEST_F(JsonWrapperTest, TypedReadsNeverConvert)
{
    auto doc = JsonWrapper::make(R"({"i": 3, "u": 18446744073709551615, "r": 2.5, "s": "true", "b": true,
                                     "o": {}, "a": []})");
    EXPECT_EQ(doc->getDouble("i"), 0.0);
    EXPECT_EQ(log.matching("Value for key \"i\" is int_type not real_type").size(), 1u);
    EXPECT_EQ(log.matching("Value for key \"i\" is int_type not real_type")[0].level, "DEBUG");
    EXPECT_EQ(doc->getInt64_t("r"), 0);
    EXPECT_EQ(doc->getString("r"), "");
    EXPECT_FALSE(doc->getBool("s"));
    EXPECT_EQ(doc->getInt64_t("b"), 0);
    EXPECT_EQ(doc->getString("o"), "");
    EXPECT_TRUE(doc->getArrayOfObjects("o").empty());
    EXPECT_EQ(doc->getSubObject("a"), nullptr);
    EXPECT_EQ(log.matching("Can't create object from key \"a\"").size(), 1u);

    EXPECT_EQ(doc->getInt64_t("i"), 3);
    EXPECT_EQ(doc->valueType("u"), 4); // unsigned reads as signed
    EXPECT_EQ(doc->getInt64_t("u"), -1);
    EXPECT_EQ(doc->getDouble("r"), 2.5);
    EXPECT_EQ(doc->getString("s"), "true");
    EXPECT_TRUE(doc->getBool("b"));

    EXPECT_EQ(doc->getString("nothing"), "");
    EXPECT_EQ(log.matching("Key \"nothing\" does not exist in JSON object").size(), 1u);
}

TEST_F(JsonWrapperTest, ValueTypesAndTheirNames)
{
    auto doc = JsonWrapper::make(R"({"o": {}, "a": [], "s": "", "b": false, "i": -1, "r": 1.0, "n": null})");
    const std::vector<std::pair<std::string, std::string>> expected{
        {"o", "obj_type"}, {"a", "array_type"}, {"s", "str_type"}, {"b", "bool_type"},
        {"i", "int_type"}, {"r", "real_type"},  {"n", "null_type"}};
    for (std::size_t type = 0; type < expected.size(); ++type) {
        EXPECT_EQ(doc->valueType(expected[type].first), static_cast<int>(type));
        EXPECT_EQ(JsonMapping::mapJsonSpiritTypeToString(static_cast<int>(type)), expected[type].second);
    }
}

TEST_F(JsonWrapperTest, DatesAreReadFromIsoTextOnly)
{
    auto doc = JsonWrapper::make(R"({"d": "2019-03-08T14:05:09.000Z", "i": 1552053909000, "bad": "yesterday"})");
    const auto expected = std::chrono::sys_days{std::chrono::year{2019} / 3 / 8} + std::chrono::hours{14}
                        + std::chrono::minutes{5} + std::chrono::seconds{9};
    EXPECT_EQ(doc->getJsonDate("d"), expected);
    EXPECT_EQ(doc->getJsonDate("i").time_since_epoch().count(), 0);
    EXPECT_EQ(doc->getJsonDate("bad").time_since_epoch().count(), 0);
    EXPECT_EQ(doc->getJsonDate("missing").time_since_epoch().count(), 0);

    const std::string before = doc->toString();
    EXPECT_THROW(
        {
            try {
                doc->setJsonDate("d", JsonWrapper::TimePoint{});
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Not implemented");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(doc->toString(), before);
}

TEST_F(JsonWrapperTest, SetSubObjectStoresACopyAndEmptyErases)
{
    auto doc = JsonWrapper::make();
    auto part = JsonWrapper::make(R"({"v": 1})");
    doc->setSubObject("p", part);
    part->setInt64_t("v", 2);
    EXPECT_EQ(doc->getSubObject("p")->getInt64_t("v"), 1);

    doc->setSubObject("p", JsonWrapperPtr());
    EXPECT_FALSE(doc->hasKey("p"));
    EXPECT_TRUE(doc->keyset().empty());
}

TEST_F(JsonWrapperTest, SubObjectIsAViewButArrayElementsAreCopies)
{
    auto doc = JsonWrapper::make(R"({"sub": {"a": 1}, "list": [{"a": 1}]})");
    doc->getSubObject("sub")->setInt64_t("a", 5);
    doc->getArrayOfObjects("list")[0]->setInt64_t("a", 5);

    auto reread = JsonWrapper::make(doc->toString());
    EXPECT_EQ(reread->getSubObject("sub")->getInt64_t("a"), 5);
    EXPECT_EQ(reread->getArrayOfObjects("list")[0]->getInt64_t("a"), 1);
    EXPECT_FALSE(doc->getSubObject("sub")->isThreadSafe());
}

TEST_F(JsonWrapperTest, ArraysOfObjectsKeepOrderAndRejectOtherElements)
{
    auto doc = JsonWrapper::make();
    doc->setArrayOfObjects("l", {JsonWrapper::make(R"({"n": 1})"), JsonWrapper::make(R"({"n": 2})")});
    auto list = doc->getArrayOfObjects("l");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->getInt64_t("n"), 1);
    EXPECT_EQ(list[1]->getInt64_t("n"), 2);

    auto mixed = JsonWrapper::make(R"({"l": [{}, 3]})");
    EXPECT_THROW(mixed->getArrayOfObjects("l"), std::runtime_error);
}

TEST_F(JsonWrapperTest, CopyingAWrapperSharesButCopyingARecordDoesNot)
{
    JsonWrapper original(std::string(R"({"k": "a"})"));
    JsonWrapper copy(original);
    copy.setString("k", "b");
    EXPECT_EQ(original.getString("k"), "b");

    JsonBackedModelObject record(JsonObject{{"k", "a"}});
    JsonBackedModelObject recordCopy(record);
    recordCopy.setString("k", "b");
    EXPECT_EQ(record.getString("k"), "a");
    EXPECT_TRUE(record.isThreadSafe());

    auto shared = boost::make_shared<JsonBackedModelObject>(JsonWrapper::make(R"({"k": "a"})"));
    auto sharer = boost::make_shared<JsonBackedModelObject>(boost::static_pointer_cast<JsonWrapper>(shared));
    sharer->setString("k", "c");
    EXPECT_EQ(shared->getString("k"), "c");

    auto clone = shared->clone();
    clone->setString("k", "d");
    EXPECT_EQ(shared->getString("k"), "c");
}

TEST_F(JsonWrapperTest, UnparseableTextLogsItsLengthNeverItsContent)
{
    const std::string text = R"({"sessionId": "SECRET-123", )";
    auto doc = JsonWrapper::make(text);
    EXPECT_TRUE(doc->keyset().empty());

    auto errors = log.onChannel("JsonWrapper");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].level, "ERROR");
    EXPECT_NE(errors[0].message.find(std::to_string(text.size()) + " bytes"), std::string::npos);
    EXPECT_EQ(errors[0].message.find("SECRET"), std::string::npos);
    EXPECT_EQ(errors[0].message.find("sessionId"), std::string::npos);
}

TEST_F(JsonWrapperTest, ParseGivesNothingForNonObjects)
{
    EXPECT_EQ(JsonWrapper::parse("[1, 2]"), nullptr);
    auto warnings = log.matching("Top-level JSON value was type 1, which is not 'object'");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].level, "WARN");

    EXPECT_EQ(JsonWrapper::parse("{"), nullptr);
    EXPECT_EQ(log.lines().size(), 1u); // a parse failure is silent

    ASSERT_NE(JsonWrapper::parse(R"({"a": 1})"), nullptr);
    EXPECT_THROW(JsonWrapper(JsonValue::array()), std::runtime_error);
}

TEST_F(JsonWrapperTest, RawSubObjectIsCreatedInPlace)
{
    auto doc = JsonWrapper::make(R"({"s": "x", "n": null})");
    JsonObject* created = doc->getOrCreateRawSubObject("o");
    (*created)["k"] = 1;
    EXPECT_EQ(doc->getOrCreateRawSubObject("o"), created);
    EXPECT_EQ(doc->getSubObject("o")->getInt64_t("k"), 1);
    EXPECT_THROW(doc->getOrCreateRawSubObject("s"), std::runtime_error);
    EXPECT_THROW(doc->getOrCreateRawSubObject("n"), std::runtime_error);
}

TEST_F(JsonWrapperTest, TypedReadsTellWhetherTheValueWasThere)
{
    auto doc = JsonWrapper::make(R"({"s": "t", "i": 7, "b": true, "r": 0.5, "a": [1], "n": null, "d": "1970-01-01T00:00:01.000Z"})");
    std::string s = "unchanged";
    long long i = -3;
    EXPECT_TRUE(doc->read("s", s));
    EXPECT_EQ(s, "t");
    EXPECT_FALSE(doc->read("b", s));
    EXPECT_EQ(s, "t");
    EXPECT_TRUE(doc->read("i", i));
    EXPECT_EQ(i, 7);
    EXPECT_EQ(doc->read<double>("r"), 0.5);
    EXPECT_EQ(doc->read<bool>("b"), true);
    EXPECT_EQ(doc->read<JsonArray>("a").size(), 1u);
    EXPECT_EQ(doc->read<long long>("missing"), 0);
    JsonWrapper::TimePoint t{};
    EXPECT_TRUE(doc->read("d", t));
    EXPECT_EQ(t.time_since_epoch(), std::chrono::seconds(1));

    const auto linesBefore = log.lines().size();
    boost::optional<std::string> optional;
    EXPECT_FALSE(doc->read("n", optional));
    EXPECT_FALSE(doc->read("missing", optional));
    EXPECT_EQ(log.lines().size(), linesBefore); // absent or null: silent
    boost::optional<bool> flag;
    EXPECT_FALSE(doc->read("i", flag));
    EXPECT_EQ(log.lines().size(), linesBefore + 1); // mistyped: logged
    EXPECT_TRUE(doc->read("s", optional));
    EXPECT_EQ(*optional, "t");
}

TEST_F(JsonWrapperTest, RendersPrettyRawUtf8InKeyOrder)
{
    auto doc = JsonWrapper::make();
    doc->setString("z", "\xC3\xA9");
    doc->setDouble("d", 51.0);
    doc->setInt64_t("a", 1);
    const std::string text = doc->toString();
    EXPECT_EQ(text, "{\n    \"a\": 1,\n    \"d\": 51.0,\n    \"z\": \"\xC3\xA9\"\n}");
    auto back = JsonWrapper::make(text);
    EXPECT_EQ(back->valueType("d"), 5);
    EXPECT_EQ(back->getString("z"), "\xC3\xA9");
}

TEST_F(JsonWrapperTest, HandleNeedsAnOwner)
{
    auto owned = JsonWrapper::make();
    EXPECT_EQ(owned->getHandle(), owned);
    JsonWrapper onStack;
    EXPECT_THROW(onStack.getHandle(), boost::bad_weak_ptr);
}

TEST_F(JsonWrapperTest, ValueWrappersCopyObjectMembersOnly)
{
    auto doc = JsonWrapper::make(R"({"b": {"n": 2}, "a": {"n": 1}, "s": "x"})");
    auto values = doc->getValueWrappers();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0]->getInt64_t("n"), 1);
    values[0]->setInt64_t("n", 9);
    EXPECT_EQ(doc->getSubObject("a")->getInt64_t("n"), 1);
}

// Records that react to changes see each typed set once, under their lock.
class Observed : public JsonBackedModelObject {
public:
    void propertySet(const std::string& key) override
    {
        keys.push_back(key);
        // Another thread cannot read the record while the hook runs.
        auto reader = std::async(std::launch::async, [this] { return getString("k"); });
        blockedWhileHeld = reader.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout;
        pending = std::move(reader);
    }
    std::vector<std::string> keys;
    bool blockedWhileHeld = false;
    std::future<std::string> pending;
};

TEST_F(JsonWrapperTest, TypedSetsCallPropertySetUnderTheLock)
{
    Observed record;
    record.setString("k", "v");
    EXPECT_EQ(record.keys, std::vector<std::string>{"k"});
    EXPECT_TRUE(record.blockedWhileHeld);
    EXPECT_EQ(record.pending.get(), "v");

    record.setSubObject("o", JsonWrapper::make());
    record.setArrayOfObjects("l", {});
    record.removeKey("o");
    EXPECT_EQ(record.keys.size(), 1u);
}

// A record whose typed sets note whether a read through another wrapper, on
// another thread, got through while this record held its lock.
class HoldingRecord : public JsonBackedModelObject {
public:
    using JsonBackedModelObject::JsonBackedModelObject;
    void propertySet(const std::string&) override
    {
        const JsonWrapperPtr other = reader;
        auto read = std::async(std::launch::async, [other] { return other->getString("k"); });
        blocked = read.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout;
        pending = std::move(read);
    }
    JsonWrapperPtr reader;
    bool blocked = false;
    std::future<std::string> pending;
};

TEST_F(JsonWrapperTest, RecordsOverOneObjectExcludeEachOther)
{
    auto record = boost::make_shared<HoldingRecord>(JsonWrapper::make(R"({"k": "a", "nested": {"k": "n"}})"));
    const auto self = boost::static_pointer_cast<JsonWrapper>(record);
    const std::vector<std::pair<const char*, JsonWrapperPtr>> sharers{
        {"record over the record", boost::make_shared<JsonBackedModelObject>(self)},
        {"record over a copy of the wrapper", boost::make_shared<JsonBackedModelObject>(
                                                   boost::make_shared<JsonWrapper>(*self))},
        {"record over a view", boost::make_shared<JsonBackedModelObject>(record->getSubObject("nested"))},
    };
    for (const auto& [name, sharer] : sharers) {
        SCOPED_TRACE(name);
        record->reader = sharer;
        record->setString("k", name);
        EXPECT_TRUE(record->blocked);
        record->pending.get();
    }
    EXPECT_EQ(sharers[0].second->getString("k"), "record over a view");
    EXPECT_EQ(sharers[2].second->getString("k"), "n");

    // A deep copy is a record of its own.
    record->reader = boost::make_shared<JsonBackedModelObject>(static_cast<const JsonBackedModelObject&>(*record));
    record->setString("k", "alone");
    EXPECT_FALSE(record->blocked);
    record->pending.get();
}

} // namespace
