/*
 * Checks the rules that hold across the whole C interface, whichever family a function belongs to:
 * which symbols are exported, what null and empty handles give, who owns a box and how failures
 * are reported. A null handle quietly gives a default, while a failure inside a call gives the
 * same kind of default and logs one line. Log captures are opened just before the call in
 * question, so their counts belong to it. The exception record is separate from that logging and
 * is shared by the tests that use it, so they set or clear it before they read it.
 */
#include "Pontrel/generated/KeldarFFI/tests/InterfaceTestSupport.h"

#include "Keldar/Data/SyncEvents.h"
#include "Ostrum/Debug/LastException.h"
#include "Ostrum/EventBus.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <climits>
#include <fstream>
#include <stdexcept>

using namespace KeldarFFI;
using KeldarFFITest::taken;

namespace {

// Reads the export list, one name per line, skipping empty lines. A file that can't be opened
// gives an empty list and no error, so the caller has to check the size.
std::vector<std::string> exportedNames()
{
    std::ifstream in(KELDARFFI_EXPORTS_FILE);
    std::vector<std::string> names;
    for (std::string name; std::getline(in, name);) {
        if (!name.empty()) {
            names.push_back(name);
        }
    }
    return names;
}

} // namespace

TEST(KeldarFFIExports, EveryListedNameResolvesInTheTestExecutable)
{
    const auto names = exportedNames();
    // Without this, a missing or truncated list would let the loop below pass having checked
    // little or nothing.
    ASSERT_GT(names.size(), 50u);
    Dl_info self{};
    // Looking up the address of a function known to be linked in gives the executable's path in
    // the same form that the later lookups report.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&Vector_string_make), &self), 0);
    const std::string executable = self.dli_fname;
    for (const auto& name : names) {
        void* address = dlsym(RTLD_DEFAULT, name.c_str());
        ASSERT_NE(address, nullptr) << name;
        Dl_info info{};
        ASSERT_NE(dladdr(address, &info), 0) << name;
        // Finding the name isn't enough, as the default search also covers loaded libraries.
        // Comparing the file shows that the symbol comes from the executable and not from a
        // library with a function of the same name.
        EXPECT_EQ(executable, info.dli_fname) << name;
    }
}

TEST(KeldarFFIExports, TheZipLibrarysFourNamesComeFromTheZipLibrary)
{
    for (const char* name : {"zip_open", "zip_get_num_entries", "zip_stat_index", "zip_discard"}) {
        void* address = dlsym(RTLD_DEFAULT, name);
        ASSERT_NE(address, nullptr) << name;
        Dl_info info{};
        ASSERT_NE(dladdr(address, &info), 0) << name;
        // Only a part of the path is compared, since the directory and the version suffix of the
        // library differ between systems.
        EXPECT_NE(std::string(info.dli_fname).find("libzip"), std::string::npos) << info.dli_fname;
    }
}

TEST(KeldarFFIConventions, NullHandlesGiveTheDefaultWithoutALogLine)
{
    // One capture spans all the calls below, so the final check covers every one of them together.
    VelmorTest::CoreLogCapture capture;
    EXPECT_EQ(ClientConfig_getCurrentServerUrl(nullptr), nullptr);
    EXPECT_EQ(ClientConfig_getPushToken(nullptr), nullptr);
    EXPECT_FALSE(ClientConfig_hasPushToken(nullptr));
    EXPECT_FALSE(ClientConfig_isExternalAutoConfigured(nullptr));
    EXPECT_EQ(ClientConfig_getAllServerConfigs(nullptr), nullptr);
    EXPECT_EQ(Vector_int64_t_size(nullptr), 0);
    // Index 0 of a null vector quietly gives 0, whereas a bad index on a real vector also gives 0
    // but logs a line. The log is what tells the two apart.
    EXPECT_EQ(Vector_int64_t_at(nullptr, 0), 0);
    EXPECT_EQ(Vector_string_at(nullptr, 0), nullptr);
    EXPECT_EQ(HeadingsVector_at(nullptr, 0), nullptr);
    // Functions without a result must simply return on a null handle, and the deletes accept null
    // just as free does.
    Vector_string_push_back(nullptr, "x");
    Vector_string_clear(nullptr);
    AbortSync_delete(nullptr);
    ClientConfig_delete(nullptr);
    Vector_string_delete(nullptr);
    // A box holding no object is as good as none.
    SomePtr empty;
    // This box exists but holds no object, so a check of the handle alone would let it through to
    // a null object.
    EXPECT_EQ(ClientConfig_getCurrentServerUrl(&empty), nullptr);
    EXPECT_EQ(Event_getHashCode(&empty), 0);
    EXPECT_TRUE(capture.lines().empty());
}

TEST(KeldarFFIConventions, ClientConfigPropertiesCrossAsStringsAndBooleans)
{
    // Gives the test its own data directory, so that the first-run check and the failed load don't
    // depend on what earlier runs left behind.
    VelmorTest::ScopedDataHome home;
    EXPECT_TRUE(ClientConfig_isFirstRun());
    EXPECT_EQ(ClientConfig_load(), nullptr);
    auto* config = ClientConfig_make();
    ASSERT_NE(config, nullptr);
    EXPECT_FALSE(ClientConfig_hasPushToken(config));
    // The two escaped bytes are one UTF-8 character, so the comparison below also shows that text
    // crosses byte for byte.
    ClientConfig_setPushToken(config, "t\xc3\xbc");
    EXPECT_TRUE(ClientConfig_hasPushToken(config));
    EXPECT_EQ(taken(ClientConfig_getPushToken(config)), "t\xc3\xbc");
    EXPECT_TRUE(ClientConfig_removePushToken(config));
    // The second removal finds nothing and says so, which lets a caller tell the two cases apart.
    EXPECT_FALSE(ClientConfig_removePushToken(config));
    ClientConfig_setExternalAutoConfigured(config, true);
    EXPECT_TRUE(ClientConfig_isExternalAutoConfigured(config));
    EXPECT_EQ(ClientConfig_getCurrentServerConfig(config), nullptr);
    EXPECT_NE(taken(ClientConfig_getClientConfigFilePath())->find("ClientConfig.json"), std::string::npos);

    // The box holds the object as its root, a JsonWrapper, that another
    // family's constructor takes as such.
    auto* sharing = ClientConfig_make2(config);
    ASSERT_NE(sharing, nullptr);
    EXPECT_TRUE(ClientConfig_isExternalAutoConfigured(sharing));
    JsonWrapper_delete(sharing);
    ClientConfig_delete(config);
}

TEST(KeldarFFIConventions, AnEventBoxTellsItsTypeIdAndHash)
{
    EXPECT_EQ(AbortSync_getEventId(), EventBus::getEventId(typeid(SyncEvents::AbortSync)));
    auto* first = AbortSync_make();
    auto* second = AbortSync_make();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(taken(Event_getTypeName(first)), "SyncEvents::AbortSync");
    EXPECT_EQ(taken(EventBus_getEventTypeName2(first)), "SyncEvents::AbortSync");
    // The two events differ in their hash although nothing sets them apart but their identity.
    EXPECT_NE(Event_getHashCode(first), Event_getHashCode(second));
    // For this event the combined id is just the type's id, although its hash is particular to the
    // object.
    EXPECT_EQ(EventBus_getCombinedEventId(first), AbortSync_getEventId());
    Event_delete(first);
    AbortSync_delete(second);
}

TEST(KeldarFFIConventions, TheApplicationBoxDoesNotOwnTheApplication)
{
    auto* box = Application_getSharedPtr();
    ASSERT_NE(box, nullptr);
    // The object is remembered before its box is deleted. Getting the same one from a new box
    // shows that the delete didn't end the application or cause another to be made.
    const auto application = KeldarFFITest::objectIn<void>(box);
    Application_delete(box);
    auto* again = Application_getSharedPtr();
    EXPECT_EQ(KeldarFFITest::objectIn<void>(again), application);
    Application_delete(again);
}

TEST(KeldarFFIFailurePath, AnOutOfRangeIndexLogsOnceAndGivesNull)
{
    Vector_string* strings = Vector_string_make();
    for (const char* text : {"a", "b", "c"}) {
        Vector_string_push_back(strings, text);
    }
    ASSERT_EQ(Vector_string_size(strings), 3);
    EXPECT_EQ(taken(Vector_string_at(strings, 2)), "c");
    // With three elements the valid indexes are 0 to 2, so 3 is the first one past the end. The
    // negative values must be refused before any conversion to an unsigned size could turn them
    // into something else.
    for (const int index : {7, INT_MIN, -1, 3}) {
        SCOPED_TRACE(index);
        // A new capture for each index makes the count of one line apply to that call alone.
        VelmorTest::CoreLogCapture capture;
        EXPECT_EQ(Vector_string_at(strings, index), nullptr);
        const auto lines = capture.matching("Unexpected Exception calling at");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].channel, "Interop");
        // The message also gives the full C signature, followed by a line break. Changing the
        // declaration of Vector_string_at therefore means changing this text.
        EXPECT_NE(lines[0].message.find(" : const char *Vector_string_at(Vector_string *, int)\n"), std::string::npos)
            << lines[0].message;
    }
    Vector_string_clear(strings);
    EXPECT_EQ(Vector_string_size(strings), 0);
    Vector_string_delete(strings);
}

TEST(KeldarFFIFailurePath, AFailingOverloadLogsItsMemberWithoutTheDigit)
{
    SomePtr empty;
    VelmorTest::CoreLogCapture capture;
    // A constructor has no object to give back when it fails, so an empty box as its argument
    // gives null and one log line.
    EXPECT_EQ(ClientConfig_make2(&empty), nullptr);
    const auto lines = capture.matching("Unexpected Exception calling ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].channel, "Interop");
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(lines[0].message.rfind("Unexpected Exception calling make", 0), 0u) << lines[0].message;
    // The search text includes "calling" because the signature later in the message does contain
    // make2. Only the member's name drops the digit that tells the overloads apart.
    EXPECT_EQ(lines[0].message.find("calling make2"), std::string::npos) << lines[0].message;
    EXPECT_NE(lines[0].message.find(" : ClientConfigPtr *ClientConfig_make2(JsonWrapperPtr *)"), std::string::npos)
        << lines[0].message;
}

TEST(KeldarFFIFailurePath, IntegersOutOfRangeReadAsZeroWithOneLine)
{
    Vector_int64_t* numbers = Vector_int64_t_make();
    Vector_int64_t_push_back(numbers, -5);
    // The value 1099511627776 doesn't fit in 32 bits, so reading it back shows that the element
    // isn't narrowed on the way.
    Vector_int64_t_push_back(numbers, 1LL << 40);
    EXPECT_EQ(Vector_int64_t_at(numbers, 1), 1LL << 40);
    VelmorTest::CoreLogCapture capture;
    // Zero is also a legal element, so the result alone doesn't reveal the failure; the log line
    // does.
    EXPECT_EQ(Vector_int64_t_at(numbers, 2), 0);
    EXPECT_EQ(capture.matching("Unexpected Exception calling at").size(), 1u);
    Vector_int64_t_delete(numbers);
}

TEST(KeldarFFIFailurePath, AFailingNonThrowingWrapperLeavesTheRecordAlone)
{
    // Puts a known exception into the record, so that the failing call below would visibly
    // overwrite it if it stored its own.
    try {
        throw std::runtime_error("left before");
    } catch (...) {
        Zyr::LastException::storeLastException();
    }
    Vector_string* strings = Vector_string_make();
    // The vector is empty, so index 0 is already out of range. This failure is logged but must
    // leave the stored exception as it was.
    EXPECT_EQ(Vector_string_at(strings, 0), nullptr);
    Vector_string_delete(strings);
    ASSERT_TRUE(LastException_hasLastException());
    auto* info = LastException_getLastException();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(taken(ExceptionInfo_getMessage(info)), "left before");
    EXPECT_EQ(taken(ExceptionInfo_getType(info)), "std::runtime_error");
    ExceptionInfo_delete(info);
    // After clearing, the check gives false and the getter gives null, so both ways of asking
    // agree.
    LastException_clearLastException();
    EXPECT_FALSE(LastException_hasLastException());
    EXPECT_EQ(LastException_getLastException(), nullptr);
}

TEST(KeldarFFIFailurePath, StoringWithNoExceptionInFlightStoresNothingAndReturns)
{
    // The record outlives the code that filled it, so it is emptied first; otherwise an earlier
    // exception could be mistaken for one stored here.
    LastException_clearLastException();
    LastException_storeLastException();
    EXPECT_FALSE(LastException_hasLastException());
}

TEST(KeldarFFIFailurePath, StoringInsideAHandlerRecordsTheExceptionBeingHandled)
{
    try {
        throw std::logic_error("handled");
    } catch (...) {
        // The call has to be made inside the handler, because that is where the current exception
        // can still be reached. Once the handler ends there would be nothing to store.
        LastException_storeLastException();
    }
    auto* info = LastException_getLastException();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(taken(ExceptionInfo_getMessage(info)), "handled");
    ExceptionInfo_delete(info);
}

// An absent argument (the empty handle, a null text) reads as no object or
// the empty text; it must never be read through.
TEST(KeldarFFIConventions, AbsentArgumentsReadAsNoObjectAndTheEmptyText)
{
    auto* login = LoginSuccess_make(nullptr);
    ASSERT_NE(login, nullptr);
    // The event is created all the same, and the missing user comes back out as null, just as it
    // went in.
    EXPECT_EQ(LoginSuccess_getCurrentUser(login), nullptr);
    LoginSuccess_delete(login);

    auto* changed = BackStackChanged_make(nullptr, true);
    ASSERT_NE(changed, nullptr);
    // An absent path comes back as a list with no entries, and that list is a box the caller must
    // delete like any other.
    auto* path = BackStackChanged_getPath(changed);
    EXPECT_EQ(NodeIDList_size(path), 0);
    EXPECT_TRUE(BackStackChanged_isBackPossible(changed));
    NodeIDList_delete(path);
    BackStackChanged_delete(changed);

    // The fallback lets a null result count as the empty text on either side, so the comparison
    // asks only that both inputs lead to the same text.
    EXPECT_EQ(taken(LocalisedString_localised(nullptr)).value_or(""), taken(LocalisedString_localised("")).value_or(""));
}
