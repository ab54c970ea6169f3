// The form metadata record: its lenient readers, the guarded first node and
// what an update from the forms engine may change; the title stamps; the
// metadata property.

#include "Keldar/Data/MetadataProperty.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeSource/FormMetadata.h"
#include "Keldar/Data/NodeSource/FormsSource.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <string>
#include <thread>
#include <vector>

using namespace VelmorTest;

namespace {

FormMetadataPtr formRecord(const std::string& json)
{
    return FormMetadata::make(JsonWrapper::make(json));
}

// Puts a fixed clock in place of the system's for the stamps.
class FixedStampClock {
public:
    explicit FixedStampClock(std::time_t now)
    {
        FormsSource::setTitleStampClock([now] { return now; });
    }
    ~FixedStampClock() { FormsSource::setTitleStampClock({}); }
};

constexpr std::time_t kJan1st0803Utc = 1609488180;  // 2021-01-01 08:03:00 UTC
constexpr std::time_t kDec31st2359Utc = 1640995140; // 2021-12-31 23:59:00 UTC
constexpr std::time_t kDec31st1530Utc = 1640964600; // 2021-12-31 15:30:00 UTC

} // namespace

TEST(FormMetadata, TheLibraryIdIsReadFromTextsAndNumbersAndMinusOneOtherwise)
{
    const struct {
        const char* json;
        std::int64_t expected;
    } cases[] = {
        {R"({"formLibraryId": "7"})", 7},       {R"({"formLibraryId": 7})", 7},
        {R"({"formLibraryId": -3.7})", -3},     {R"({"formLibraryId": ""})", -1},
        {R"({"formLibraryId": "x9"})", 0},      {R"({"formLibraryId": true})", -1},
        {R"({"formLibraryId": "  12abc"})", 12}, {R"({"formLibraryId": null})", -1},
        {R"({})", -1},                           {R"({"formLibraryId": [7]})", -1},
        {R"({"formLibraryId": 1e300})", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formRecord(c.json)->getformLibraryId(), c.expected) << c.json;
    }
    const FormMetadataPtr record = boost::make_shared<FormMetadata>();
    record->setformLibraryId(-12);
    EXPECT_EQ(record->getString("formLibraryId"), "-12");
    EXPECT_EQ(record->getformLibraryId(), -12);
}

TEST(FormMetadata, ReadOnlyIsTheTextTrueInAnyCaseOnly)
{
    const struct {
        const char* json;
        bool expected;
    } cases[] = {
        {R"({"readOnly": "tRuE"})", true}, {R"({"readOnly": "TRUE"})", true}, {R"({"readOnly": "yes"})", false},
        {R"({"readOnly": "1"})", false},   {R"({"readOnly": true})", false},  {R"({})", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formRecord(c.json)->getReadOnly(), c.expected) << c.json;
    }
}

TEST(FormMetadata, SubmittedIsMillisecondsOrAnIsoTimeOrZero)
{
    const struct {
        const char* json;
        std::int64_t expected;
    } cases[] = {
        {R"({"submitted": 1690000000123})", 1690000000123},
        {R"({"submitted": "2024-02-29T12:00:00.500Z"})", 1709208000500},
        // The core's parser counts the fraction's digits as milliseconds.
        {R"({"submitted": "2024-02-29T12:00:00.5Z"})", 1709208000005},
        {R"({"submitted": "soon"})", 0},
        {R"({"submitted": ""})", 0},
        {R"({})", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formRecord(c.json)->getSubmitted(), c.expected) << c.json;
    }
}

TEST(FormMetadata, TheIdIsItsLeadingIntegerAndMakesAFormInstanceIdentity)
{
    const FormMetadataPtr record = boost::make_shared<FormMetadata>();
    EXPECT_EQ(record->getid(), 0);
    record->setid(-31);
    EXPECT_EQ(record->getString("id"), "-31");
    const NodeIDPtr id = record->getNodeID();
    ASSERT_TRUE(id && id->isFormInstance());
    EXPECT_EQ(id->getValue(), -31);
    EXPECT_NE(record->getNodeID(), id) << "made afresh on every call";

    EXPECT_EQ(formRecord(R"({"id": " 42x"})")->getid(), 42);
    EXPECT_EQ(formRecord(R"({"id": "x42"})")->getid(), 0);
    EXPECT_EQ(formRecord(R"({"id": 42})")->getid(), 0) << "the record writes ids as text";
}

TEST(FormMetadata, TheTextKeysHaveTheirFourAccessors)
{
    const FormMetadataPtr record = boost::make_shared<FormMetadata>();
    record->settitle("Inspection");
    record->setsortKeyDescending("z");
    record->setString("parent", "");
    EXPECT_EQ(record->gettitle(), "Inspection");
    EXPECT_TRUE(record->hassortKeyDescending());
    EXPECT_TRUE(record->hasparent());
    EXPECT_FALSE(record->hasassignee());
    EXPECT_TRUE(record->removesortKeyDescending());
    EXPECT_FALSE(record->removesortKeyDescending());
    EXPECT_EQ(record->getsortKeyDescending(), "");
}

TEST(FormMetadata, AnUpdateReplacesEverythingButATextThatIsNoObjectChangesNothing)
{
    const JsonWrapperPtr shared = JsonWrapper::make(std::string(R"({"title": "Old", "state": "draft"})"));
    const FormMetadataPtr record = FormMetadata::make(shared);

    CoreLogCapture log;
    record->updateFromJsonString("[1, 2]");
    EXPECT_EQ(record->gettitle(), "Old");
    EXPECT_EQ(log.onChannel("JsonWrapper").size(), 1u);
    record->updateFromJsonString("not json");
    EXPECT_EQ(record->getstate(), "draft");

    record->updateFromJsonString(R"({"title": "New"})");
    EXPECT_EQ(record->gettitle(), "New");
    EXPECT_FALSE(record->hasstate());
    EXPECT_EQ(shared->getString("title"), "Old") << "the record no longer shares the wrapper's object";

    record->updateFromJsonString("{}");
    EXPECT_TRUE(record->keyset().empty());
}

TEST(FormMetadata, AnUpdateNamingAnotherIdIsRefusedWhole)
{
    const FormMetadataPtr record = formRecord(R"({"id": "-31", "title": "Mine"})");
    CoreLogCapture log;
    for (const char* text : {R"({"id": "-32", "title": "Theirs"})", R"({"id": -31, "title": "Theirs"})",
                             R"({"id": null, "title": "Theirs"})"}) {
        record->updateFromJsonString(text);
        EXPECT_EQ(record->gettitle(), "Mine") << text;
        EXPECT_EQ(record->getid(), -31) << text;
    }
    const auto refused = log.onChannel("FormsSource");
    ASSERT_EQ(refused.size(), 3u);
    EXPECT_EQ(refused[0].level, "ERROR");

    record->updateFromJsonString(R"({"id": "-31", "title": "Renamed"})");
    EXPECT_EQ(record->gettitle(), "Renamed");
    // A record without an id takes whatever the engine sends.
    const FormMetadataPtr fresh = boost::make_shared<FormMetadata>();
    fresh->updateFromJsonString(R"({"id": "-7"})");
    EXPECT_EQ(fresh->getid(), -7);
}

TEST(FormMetadata, TheFirstNodeCarriesTheDraftStampAndIsKept)
{
    const ScopedTimeZone utc("UTC");
    const FixedStampClock clock(kJan1st0803Utc);
    const FormMetadataPtr record = formRecord(R"({"id": "-5", "state": "new"})");
    const NodePtr node = record->getNode();
    ASSERT_TRUE(node);
    EXPECT_EQ(node->getTitle(), "Draft Jan 01 08:03");
    EXPECT_EQ(node->getState(), "new");
    EXPECT_TRUE(node->isFile());
    EXPECT_TRUE(node->getID().isFormInstance());
    EXPECT_EQ(node->getID().getValue(), -5);
    EXPECT_GT(node->getAddedTime(), 0);

    record->settitle("Renamed");
    EXPECT_EQ(record->getNode(), node);
    EXPECT_EQ(record->getNode()->getTitle(), "Draft Jan 01 08:03");
    EXPECT_EQ(formRecord(R"({"title": "Site visit"})")->getNode()->getTitle(), "Site visit");
}

TEST(FormMetadata, EightFirstCallsTogetherGetOneNode)
{
    const FormMetadataPtr record = formRecord(R"({"id": "-9"})");
    std::atomic<int> ready{0};
    std::vector<NodePtr> nodes(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        threads.emplace_back([&, i] {
            ++ready;
            while (ready.load() < 8) {
                std::this_thread::yield();
            }
            nodes[i] = record->getNode();
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const NodePtr& node : nodes) {
        EXPECT_EQ(node, nodes[0]);
    }
    EXPECT_EQ(record->getNode(), nodes[0]);
}

TEST(FormMetadata, ARecordFromANodeKeepsThatNode)
{
    const NodePtr node = boost::make_shared<Node>(*NodeID::makeFormInstanceNodeID(-3), "Saved");
    const FormMetadataPtr record = FormMetadata::make(node);
    EXPECT_TRUE(record->keyset().empty());
    EXPECT_EQ(record->getNode(), node);
}

TEST(FormsTitleStamp, LocalTimeInTheCLocale)
{
    {
        const ScopedTimeZone utc("UTC");
        {
            const FixedStampClock clock(kJan1st0803Utc);
            EXPECT_EQ(FormsSource::generateDraftTitleStamp(), "Draft Jan 01 08:03");
        }
        const FixedStampClock clock(kDec31st2359Utc);
        EXPECT_EQ(FormsSource::generateSubmittedTitleStamp(), "Submitted Dec 31 23:59");
    }
    const ScopedTimeZone tokyo("Asia/Tokyo");
    const FixedStampClock clock(kDec31st1530Utc);
    EXPECT_EQ(FormsSource::generateDraftTitleStamp(), "Draft Jan 01 00:30");
}

TEST(FormsTitleStamp, MonthsStayEnglishWhenTheProgramSetsAnotherLocale)
{
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    }
    const ScopedTimeZone utc("UTC");
    std::string january;
    std::string december;
    {
        const FixedStampClock clock(kJan1st0803Utc);
        january = FormsSource::generateDraftTitleStamp();
    }
    {
        // German abbreviates December "Dez".
        const FixedStampClock clock(kDec31st2359Utc);
        december = FormsSource::generateDraftTitleStamp();
    }
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(january, "Draft Jan 01 08:03");
    EXPECT_EQ(december, "Draft Dec 31 23:59");
}

TEST(MetadataProperty, ShowsItsNameAndValue)
{
    const MetadataPropertyPtr property = boost::make_shared<MetadataProperty>("Author", "Ida");
    EXPECT_EQ(property->getDisplayName(), "Author");
    EXPECT_EQ(property->getDisplayValue(), "Ida");
    property->removeKey("value");
    EXPECT_EQ(property->getDisplayValue(), "");

    const JsonWrapperPtr shared = JsonWrapper::make(std::string(R"({"name": "Pages"})"));
    const MetadataPropertyPtr over = boost::make_shared<MetadataProperty>(shared);
    over->setValue("12");
    EXPECT_EQ(shared->getString("value"), "12");
    EXPECT_EQ(over->getDisplayName(), "Pages");
}
