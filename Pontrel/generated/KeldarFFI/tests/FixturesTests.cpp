/*
 * Drives the fixture functions, sequences, exception record, zip extraction and localised texts of
 * the C interface. Values go in as plain C types or boxes and are compared with what the core
 * gives or logs. Failures show up in two ways: as a log line caught by a CoreLogCapture, and, for
 * calls that declare their exception, as a record read through LastException on the calling
 * thread. Handles and sequences are deleted by hand, and several tests delete one early to show
 * who still holds the object.
 */
#include "Pontrel/generated/KeldarFFI/tests/InterfaceTestSupport.h"

#include "Keldar/Data/NodeID.h"
#include "Keldar/Data/NodeSource/BrowseSource.h"
#include "Keldar/LocalisedString.h"
#include "Keldar/ServerConfig.h"
#include "Ostrum/ExceptionBase.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <atomic>
#include <thread>

namespace ffi = KeldarFFI;
using KeldarFFITest::taken;

namespace {

// Each test gets a fixtures object of its own, made with the test object and deleted in TearDown,
// so a list set in one test is not seen by another.
class FixturesTest : public ::testing::Test {
protected:
    void TearDown() override { ffi::TestFixtures_delete(fixtures); }

    ffi::TestFixturesPtr* fixtures = ffi::TestFixtures_make();
};

// Copies the strings out and deletes the sequence, so the caller must not use the handle
// afterwards. That lets a getter's result be passed straight in.
std::vector<std::string> stringsOf(ffi::Vector_string* strings)
{
    std::vector<std::string> result;
    for (int i = 0; i < ffi::Vector_string_size(strings); ++i) {
        result.push_back(*taken(ffi::Vector_string_at(strings, i)));
    }
    ffi::Vector_string_delete(strings);
    return result;
}

// Gives "type: message" for the calling thread's record, or an empty string if there is none.
// Reading does not clear the record, so a test can ask again after a further call.
std::string recordedType()
{
    ffi::ExceptionInfoPtr* info = ffi::LastException_getLastException();
    if (info == nullptr) {
        return std::string();
    }
    std::string type = *taken(ffi::ExceptionInfo_getType(info)) + ": " + *taken(ffi::ExceptionInfo_getMessage(info));
    ffi::ExceptionInfo_delete(info);
    return type;
}

bool hasRecordOnAnotherThread()
{
    // It starts as true so that only the other thread's answer can make it false. The join comes
    // before the return, which keeps the captured reference valid.
    bool has = true;
    std::thread([&has] { has = ffi::LastException_hasLastException(); }).join();
    return has;
}

} // namespace

TEST_F(FixturesTest, ValuesCrossUnchanged)
{
    ASSERT_NE(fixtures, nullptr);
    EXPECT_EQ(ffi::TestFixtures_nativeIdentity(fixtures, -3), -3);
    EXPECT_EQ(ffi::TestFixtures_echoInt(fixtures, INT32_MIN), INT32_MIN);
    // The value needs more than 32 bits; cut to an int on the way it would come back as 0.
    EXPECT_EQ(ffi::TestFixtures_echoInt64(fixtures, -(1LL << 50)), -(1LL << 50));
    EXPECT_EQ(ffi::TestFixtures_echoSimpleEnum(fixtures, 1), 1);
    EXPECT_EQ(ffi::TestFixtures_getNumberOfTests(fixtures), 0);
    // There are no tests to name or run, and an index past the end gives an empty string, not
    // null.
    EXPECT_EQ(taken(ffi::TestFixtures_getTestName(fixtures, 3)), "");
    EXPECT_EQ(taken(ffi::TestFixtures_runTest(fixtures, 0)), "");
}

// The first case is two characters in five bytes, c3 bc and e2 82 ac, and the log shows them as
// ten hex digits without separators. The empty string leaves both sides of the colon empty.
TEST_F(FixturesTest, EchoStringReturnsTheBytesAndLogsThemInHex)
{
    const struct {
        const char* text;
        const char* logged;
    } cases[] = {
        {"\xc3\xbc\xe2\x82\xac", "echoString(\xc3\xbc\xe2\x82\xac : c3bce282ac)"},
        {"", "echoString( : )"},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case keeps the count at one line.
        VelmorTest::CoreLogCapture capture;
        EXPECT_EQ(taken(ffi::TestFixtures_echoString(fixtures, c.text)), c.text);
        const auto lines = capture.onChannel("TestFixtures");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, "DEBUG");
        EXPECT_EQ(lines[0].message, c.logged);
    }
}

TEST_F(FixturesTest, SequencesComeOutAsCopiesAndGoInAsCopies)
{
    EXPECT_EQ(stringsOf(ffi::TestFixtures_getSomeStrings(fixtures, 2)), (std::vector<std::string>{"hello 0", "hello 1"}));
    // A negative count gives an empty sequence, not a failure.
    EXPECT_TRUE(stringsOf(ffi::TestFixtures_getSomeStrings(fixtures, -4)).empty());

    ffi::Vector_int64_t* ints = ffi::TestFixtures_getSomeInts(fixtures, 4);
    ASSERT_EQ(ffi::Vector_int64_t_size(ints), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ffi::Vector_int64_t_at(ints, i), i);
    }
    ffi::Vector_int64_t_delete(ints);

    ffi::Vector_int64_t* summands = ffi::Vector_int64_t_make();
    for (const long long value : {5LL, -7LL, 1LL << 40}) {
        ffi::Vector_int64_t_push_back(summands, value);
    }
    // 5 - 7 + 1099511627776 = 1099511627774, which an int could not hold.
    EXPECT_EQ(ffi::TestFixtures_sumSomeInts(fixtures, summands), 1099511627774LL);
    ffi::Vector_int64_t_delete(summands);
}

// The ids run from 0 to 65536 and add up to 65536 * 65537 / 2 = 2147516416. That is over the int
// maximum of 2147483647, so the sum wraps by 4294967296 to -2147450880. One object fewer would
// give 2147450880, which still fits.
TEST_F(FixturesTest, ObjectSumsWrapAndAnEmptyElementIsLoggedNotRecorded)
{
    ffi::Vector_TestEventPtr* events = ffi::TestFixtures_getSomeObjects(fixtures, 65537);
    ASSERT_EQ(ffi::Vector_TestEventPtr_size(events), 65537);
    ffi::TestEventPtr* last = ffi::Vector_TestEventPtr_at(events, 65536);
    EXPECT_EQ(ffi::TestEvent_getId(last), 65536);
    ffi::TestEvent_delete(last);
    EXPECT_EQ(ffi::TestFixtures_sumSomeObjs(fixtures, events), -2147450880);

    // Cleared first, so the check for no record below speaks only of the calls made after this
    // line.
    ffi::LastException_clearLastException();
    SomePtr empty;
    ffi::Vector_TestEventPtr_push_back(events, &empty);
    EXPECT_EQ(ffi::Vector_TestEventPtr_at(events, 65537), nullptr);
    VelmorTest::CoreLogCapture capture;
    // The empty element makes the whole sum fail: the wrapper logs once and returns 0, not the sum
    // of the other elements.
    EXPECT_EQ(ffi::TestFixtures_sumSomeObjs(fixtures, events), 0);
    EXPECT_EQ(capture.matching("Unexpected Exception calling sumSomeObjs").size(), 1u);
    EXPECT_FALSE(ffi::LastException_hasLastException());
    ffi::Vector_TestEventPtr_delete(events);
}

// Passing true makes the core create its list, and passing false asks for the one it has, which is
// null at first. The handles share that list, unlike a NodeIDList.
TEST_F(FixturesTest, TheNodeIDListIsSharedWithTheCore)
{
    ffi::NodeIDListPtr* none = ffi::TestFixtures_getNodeIDListPtr(fixtures, false);
    EXPECT_EQ(none, nullptr);
    ffi::NodeIDListPtr* list = ffi::TestFixtures_getNodeIDListPtr(fixtures, true);
    ASSERT_EQ(ffi::NodeIDListPtr_size(list), 2);
    const NodeID* expected[] = {&BrowseSource::getBrowseRootID(), &BrowseSource::getBrowseAllLibsID()};
    for (int i = 0; i < 2; ++i) {
        ffi::NodeIDPtr* id = ffi::NodeIDListPtr_at(list, i);
        EXPECT_EQ(taken(ffi::NodeID_toString(id)), expected[i]->toString());
        ffi::NodeID_delete(id);
    }
    // A push through the shared list is the core's list changing.
    SomePtr* added = KeldarFFITest::boxOf(BrowseSource::getBrowseRootID().clone());
    ffi::NodeIDListPtr_push_back(list, added);
    ffi::NodeIDListPtr* again = ffi::TestFixtures_getNodeIDListPtr(fixtures, false);
    // This handle was fetched separately, yet it shows the two original ids and the pushed one.
    EXPECT_EQ(ffi::NodeIDListPtr_size(again), 3);
    ffi::NodeIDListPtr* replacement = ffi::NodeIDListPtr_make();
    // Setting a list swaps which one the core holds and does not touch the old one: handles taken
    // earlier still see its three ids, while a new request gets the empty replacement.
    ffi::TestFixtures_setNodeIDListPtr(fixtures, replacement);
    ffi::NodeIDListPtr_delete(replacement);
    EXPECT_EQ(ffi::NodeIDListPtr_size(again), 3);
    ffi::NodeIDListPtr* replaced = ffi::TestFixtures_getNodeIDListPtr(fixtures, false);
    EXPECT_EQ(ffi::NodeIDListPtr_size(replaced), 0);
    ffi::NodeIDListPtr_delete(replaced);
    ffi::NodeIDListPtr_delete(again);
    ffi::NodeIDListPtr_delete(list);
    ffi::NodeID_delete(added);

    // A plain list is the caller's own.
    ffi::NodeIDList* copy = ffi::NodeIDList_make();
    // The variable is reused for a second box; the first was deleted just above, and this one is
    // deleted at the end.
    ffi::NodeIDList_push_back(copy, added = KeldarFFITest::boxOf(BrowseSource::getBrowseRootID().clone()));
    EXPECT_EQ(ffi::NodeIDList_size(copy), 1);
    ffi::NodeIDList_clear(copy);
    EXPECT_EQ(ffi::NodeIDList_size(copy), 0);
    ffi::NodeIDList_delete(copy);
    ffi::NodeID_delete(added);
}

TEST_F(FixturesTest, NodeActionsCrossAsTheirRootAndConvertBack)
{
    ffi::NodeActionList* actions = ffi::TestFixtures_getNodeActionList(fixtures);
    ASSERT_EQ(ffi::NodeActionList_size(actions), 3);
    const char* names[] = {"EmailAction", "OpenInAction", "PrintAction"};
    for (int i = 0; i < 3; ++i) {
        ffi::NodeActionPtr* action = ffi::NodeActionList_at(actions, i);
        EXPECT_EQ(taken(ffi::NodeAction_typeName(action)), names[i]);
        // The action is deleted through its root type, since that is the form in which every
        // action in the list crosses.
        ffi::ActionBase_delete(action);
    }
    ffi::NodeActionList_delete(actions);
    // The check reports problems as text, so an empty string means it found none.
    EXPECT_EQ(taken(ffi::TestFixtures_checkNodeActionPointerLayout(fixtures)), "");
}

// Both functions return 42 normally and 0 when they throw, so the result alone does not tell what
// went wrong. Both log the exception; the record is the declared call's.
TEST_F(FixturesTest, TheDeclaredFixtureRecordsAndTheUndeclaredOnlyLogs)
{
    EXPECT_EQ(ffi::TestFixtures_exceptionDeclared(fixtures, false), 42);
    EXPECT_EQ(ffi::TestFixtures_exceptionNotDeclared(fixtures, false), 42);

    VelmorTest::CoreLogCapture capture;
    EXPECT_EQ(ffi::TestFixtures_exceptionDeclared(fixtures, true), 0);
    EXPECT_EQ(recordedType(), "Zyr::NullPointerException: hello world");
    // The record belongs to the thread that made the failing call, so a caller has to read it
    // there.
    EXPECT_FALSE(hasRecordOnAnotherThread());

    EXPECT_EQ(ffi::TestFixtures_exceptionNotDeclared(fixtures, true), 0);
    EXPECT_EQ(recordedType(), "Zyr::NullPointerException: hello world");
    EXPECT_EQ(capture.matching("Unexpected Exception calling exceptionDeclared").size(), 1u);
    EXPECT_EQ(capture.matching("Unexpected Exception calling exceptionNotDeclared").size(), 1u);

    // A declared call that succeeds clears what an earlier one left.
    EXPECT_EQ(ffi::TestFixtures_exceptionDeclared(fixtures, false), 42);
    EXPECT_FALSE(ffi::LastException_hasLastException());
}

TEST(KeldarFFIZip, AFailedExtractionIsRecordedOnItsThreadAndASuccessClearsIt)
{
    VelmorTest::TempDir dir;
    const auto destination = dir.path() / "out";
    boost::filesystem::create_directory(destination);
    // The name is refused for its extension; only .zip is tried as an archive in this test.
    ffi::ZipStatics_extract_zip("notes.txt", destination.c_str());
    EXPECT_EQ(recordedType(), "Zip::ZipException: unrecognised extension");
    EXPECT_FALSE(hasRecordOnAnotherThread());

    // A failing non-throwing wrapper leaves the record as it was.
    ffi::Vector_string* strings = ffi::Vector_string_make();
    // Reading past the end of an empty sequence gives null and must not overwrite the zip failure
    // recorded above.
    EXPECT_EQ(ffi::Vector_string_at(strings, 1), nullptr);
    ffi::Vector_string_delete(strings);
    EXPECT_EQ(recordedType(), "Zip::ZipException: unrecognised extension");

    const auto archive = dir.path() / "notes.zip";
    int error = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    // libzip reads the buffer without copying it and only when the archive is closed, so the bytes
    // must live until then. The length leaves out the closing NUL: 6 - 1 = 5 bytes.
    static const char content[] = "hello";
    zip_source_t* source = zip_source_buffer(zip, content, sizeof content - 1, 0);
    ASSERT_GE(zip_file_add(zip, "hello.txt", source, ZIP_FL_ENC_UTF_8), 0);
    // Closing is what writes the archive to disk, so it has to come before the extraction.
    ASSERT_EQ(zip_close(zip), 0);
    ffi::ZipStatics_extract_zip(archive.c_str(), destination.c_str());
    EXPECT_FALSE(ffi::LastException_hasLastException()) << recordedType();
    // The contents land in a folder named after the archive, here "notes", inside the destination.
    EXPECT_EQ(VelmorTest::readFile(destination / "notes" / "hello.txt"), "hello");
}

// The other thread throws and catches without pause, so a backtrace that picked up its state would
// lack the inner function's name. Twenty rounds give the two threads many chances to overlap.
TEST_F(FixturesTest, TheBacktraceNamesTheInnerFunctionEvenWhileAnotherThreadThrows)
{
    std::atomic<bool> stop{false};
    std::thread thrower([&stop] {
        while (!stop) {
            try {
                throw std::runtime_error("noise");
            } catch (...) {
            }
        }
    });
    for (int round = 0; round < 20; ++round) {
        VelmorTest::CoreLogCapture capture;
        const auto text = taken(ffi::TestFixtures_callGetBacktrace(fixtures));
        ASSERT_TRUE(text);
        EXPECT_NE(text->find("callGetBacktraceInner"), std::string::npos) << *text;
        const auto lines = capture.onChannel("TestFixtures");
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0].message, "callGetBacktrace");
        EXPECT_EQ(lines[1].message, "callGetBacktraceInner");
        EXPECT_EQ(lines[2].message, "about to printBackTraceInfo");
        // Searching backwards from position 0 matches only at the start, so this is a prefix test.
        EXPECT_EQ(lines[3].message.rfind("callGetBacktrace returning ", 0), 0u);
        EXPECT_NE(lines[3].message.find("callGetBacktraceInner"), std::string::npos);
        for (const auto& line : lines) {
            EXPECT_EQ(line.level, "WARN");
        }
    }
    // The flag must be set before the join, or the thrower would loop for ever and the join never
    // return.
    stop = true;
    thrower.join();
}

// The weak pointer watches the config without keeping it alive. Once the box and the test's own
// pointer are gone, the sequence is the only owner left.
TEST(KeldarFFISequences, DeletingASequenceReleasesItsElements)
{
    auto config = boost::make_shared<ServerConfig>();
    const boost::weak_ptr<ServerConfig> watch = config;
    ffi::Vector_ServerConfigPtr* configs = ffi::Vector_ServerConfigPtr_make();
    // The config is boxed as its base JsonWrapper, so objectIn below has to ask for that type too.
    SomePtr* box = KeldarFFITest::boxOf<JsonWrapper>(config);
    ffi::Vector_ServerConfigPtr_push_back(configs, box);
    ffi::ServerConfig_delete(box);
    config.reset();
    ffi::ServerConfigPtr* read = ffi::Vector_ServerConfigPtr_at(configs, 0);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(KeldarFFITest::objectIn<JsonWrapper>(read), boost::shared_ptr<JsonWrapper>(watch.lock()));
    // The read handle is a holder as well; it goes first, so that the next check shows the
    // sequence alone keeping the config.
    ffi::ServerConfig_delete(read);
    EXPECT_FALSE(watch.expired());
    ffi::Vector_ServerConfigPtr_delete(configs);
    EXPECT_TRUE(watch.expired());
}

TEST(KeldarFFISequences, ElementsComeOutAsIndependentCopiesAndEmptyElementsAsNull)
{
    ffi::Vector_string* strings = ffi::Vector_string_make();
    ffi::Vector_string_push_back(strings, "kept");
    const char* first = ffi::Vector_string_at(strings, 0);
    const char* second = ffi::Vector_string_at(strings, 0);
    EXPECT_NE(first, second);
    // Freeing one copy and deleting the sequence must leave the second copy readable, since each
    // read allocates its own string.
    std::free(const_cast<char*>(first));
    ffi::Vector_string_delete(strings);
    EXPECT_EQ(taken(second), "kept");

    ffi::Vector_NodeDTOPtr* records = ffi::Vector_NodeDTOPtr_make();
    SomePtr empty;
    ffi::Vector_NodeDTOPtr_push_back(records, &empty);
    // An empty element still takes a place: the size is 1 although reading it gives null.
    EXPECT_EQ(ffi::Vector_NodeDTOPtr_size(records), 1);
    EXPECT_EQ(ffi::Vector_NodeDTOPtr_at(records, 0), nullptr);
    ffi::Vector_NodeDTOPtr_delete(records);
}

TEST(KeldarFFISequences, AReadOnlySharedListReadsTheCoresList)
{
    ffi::LibraryListPtr* list = ffi::LibraryListPtr_make();
    EXPECT_EQ(ffi::LibraryListPtr_size(list), 0);
    // The read-only form is a box on the same kind of list.
    EXPECT_EQ(ffi::LibraryListConstPtr_size(list), 0);
    EXPECT_EQ(ffi::LibraryListConstPtr_at(list, 0), nullptr);
    // There is one box under both names, so it is deleted once, here through the read-only form.
    ffi::LibraryListConstPtr_delete(list);
    EXPECT_EQ(ffi::LibraryListConstPtr_size(nullptr), 0);
}

TEST(KeldarFFILocalisedString, AccessorsAreTheCoresTexts)
{
    // The texts come from the shipped resources, so these are set up before the first lookup.
    VelmorTest::useShippedResources();
    EXPECT_EQ(taken(ffi::LocalisedString_ACCESS_DENIED()), LocalisedString::ACCESS_DENIED());
    EXPECT_EQ(taken(ffi::LocalisedString_unittest_string()), LocalisedString::unittest_string());
    // An unknown key comes back as its own text, not as null or an empty string.
    EXPECT_EQ(taken(ffi::LocalisedString_localised("no such key")), "no such key");
}
