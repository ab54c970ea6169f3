// Small core records across the C interface: a check-in question made from
// its field class, a view-history entry's equality and view state, a
// metadata property over a shared document, a bare annotation specifier,
// and a JSON document read, written and nested.

#include "Pontrel/generated/KeldarFFI/tests/InterfaceTestSupport.h"

#include "Keldar/JSON/JsonWrapper.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <gtest/gtest.h>

namespace ffi = KeldarFFI;

namespace {

using KeldarFFITest::taken;

} // namespace

TEST(KeldarFFIRecords, ACheckInQuestionTakesItsTitleAndKindFromItsFieldClass)
{
    struct Case {
        const char* fieldClass;
        const char* title;
        const char* keptClass;
        bool logMessage, leaveCheckedOut, submitAsMajor;
    };
    const Case cases[] = {
        {"LOG_MESSAGE", "Enter a log message", "LOG_MESSAGE", true, false, false},
        {"LEAVE_CHECKED_OUT", "Leave checked out?", "LEAVE_CHECKED_OUT", false, true, false},
        {"SUBMIT_AS_MAJOR", "Submit as Major?", "SUBMIT_AS_MAJOR", false, false, true},
        {"log_message", "", "", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fieldClass);
        ffi::ConflictResolverUserInputFieldPtr* field = ffi::ConflictResolverUserInputField_make2(c.fieldClass);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(taken(ffi::ConflictResolverUserInputField_getTitle(field)), c.title);
        EXPECT_EQ(taken(ffi::ConflictResolverUserInputField_getFieldClass(field)), c.keptClass);
        EXPECT_EQ(ffi::ConflictResolverUserInputField_getIsField_LogMessage(field), c.logMessage);
        EXPECT_EQ(ffi::ConflictResolverUserInputField_getIsField_LeaveCheckedOut(field), c.leaveCheckedOut);
        EXPECT_EQ(ffi::ConflictResolverUserInputField_getIsField_SubmitAsMajor(field), c.submitAsMajor);
        ffi::ConflictResolverUserInputField_delete(field);
    }

    // A text answer read as a flag is the core's logged false, not a failed call.
    ffi::ConflictResolverUserInputFieldPtr* field = ffi::ConflictResolverUserInputField_make2("LOG_MESSAGE");
    ffi::ConflictResolverUserInputField_setTextValue(field, "Kündigung eingereicht");
    EXPECT_EQ(taken(ffi::ConflictResolverUserInputField_getTextValue(field)), "Kündigung eingereicht");
    VelmorTest::CoreLogCapture log;
    EXPECT_FALSE(ffi::ConflictResolverUserInputField_getBoolValue(field));
    EXPECT_EQ(log.onChannel("ConflictResolverUserInputField").size(), 1u);
    EXPECT_TRUE(log.onChannel("Interop").empty());
    ffi::ConflictResolverUserInputField_setBoolValue(field, true);
    EXPECT_TRUE(ffi::ConflictResolverUserInputField_getBoolValue(field));
    ffi::ConflictResolverUserInputField_delete(field);
}

TEST(KeldarFFIRecords, HistoryEntriesOfOneNodeAreEqualAndCopyTheirViewState)
{
    ffi::NodeIDPtr* id = ffi::NodeID_makeChannelNodeID(42);
    ffi::NodeIDPtr* otherId = ffi::NodeID_makeChannelNodeID(43);
    ffi::HistoryEntryPtr* viewed = ffi::HistoryEntry_make();
    ffi::HistoryEntryPtr* again = ffi::HistoryEntry_make();
    ffi::HistoryEntryPtr* other = ffi::HistoryEntry_make();
    ffi::HistoryEntry_setNodeID(viewed, id);
    ffi::HistoryEntry_setNodeID(again, id);
    ffi::HistoryEntry_setNodeID(other, otherId);
    EXPECT_EQ(ffi::HistoryEntry_getRotation(viewed), 0.0);
    EXPECT_FALSE(ffi::HistoryEntry_getWasViewingHQ(viewed));

    ffi::HistoryEntry_setRotation(viewed, 90.0);
    ffi::HistoryEntry_setScrollPos(viewed, 0.25);
    ffi::HistoryEntry_setWasViewingHQ(viewed, true);
    EXPECT_TRUE(ffi::HistoryEntry_equals(viewed, again)) << "view state is not compared";
    EXPECT_FALSE(ffi::HistoryEntry_equals(viewed, other));

    ffi::HistoryEntry_copyStateFieldsTo(viewed, other);
    EXPECT_EQ(ffi::HistoryEntry_getRotation(other), 90.0);
    EXPECT_EQ(ffi::HistoryEntry_getScrollPos(other), 0.25);
    EXPECT_TRUE(ffi::HistoryEntry_getWasViewingHQ(other));
    ffi::NodeIDPtr* kept = ffi::HistoryEntry_getNodeID(other);
    EXPECT_TRUE(ffi::NodeID_equals(kept, otherId)) << "the target keeps its own node";

    for (SomePtr* box : {kept, other, again, viewed, otherId, id}) {
        ffi::HistoryEntry_delete(box);
    }
}

TEST(KeldarFFIRecords, AMetadataPropertyReadsItsNameAndValueFromItsDocument)
{
    ffi::MetadataPropertyPtr* made = ffi::MetadataProperty_make3("Aktenzeichen", "K-2024/17");
    EXPECT_EQ(taken(ffi::MetadataProperty_getDisplayName(made)), "Aktenzeichen");
    EXPECT_EQ(taken(ffi::MetadataProperty_getDisplayValue(made)), "K-2024/17");

    const auto document = JsonWrapper::make(std::string(R"({"name": "Betreff", "value": "Kündigung"})"));
    SomePtr* wrapper = KeldarFFITest::boxOf(document);
    ffi::MetadataPropertyPtr* shared = ffi::MetadataProperty_make2(wrapper);
    EXPECT_EQ(taken(ffi::MetadataProperty_getName(shared)), "Betreff");
    EXPECT_EQ(taken(ffi::MetadataProperty_getValue(shared)), "Kündigung");
    ffi::MetadataProperty_setValue(shared, "Widerruf");
    EXPECT_EQ(document->getString("value"), "Widerruf");
    EXPECT_TRUE(ffi::JsonBackedModelObject_isThreadSafe(shared)) << "a property is a locked record";

    for (SomePtr* box : {shared, wrapper, made}) {
        ffi::MetadataProperty_delete(box);
    }
}

TEST(KeldarFFIRecords, ABareAnnotationSpecifierHasNoAnnotationsAndNoPath)
{
    ffi::NodeIDPtr* id = ffi::NodeID_makeChannelNodeID(42);
    ffi::AnnotationSpecifierPtr* bare = ffi::AnnotationSpecifier_make(id);
    ASSERT_NE(bare, nullptr);
    EXPECT_FALSE(ffi::AnnotationSpecifier_hasAnnotations(bare));
    EXPECT_EQ(ffi::AnnotationSpecifier_getAnnotationPath(bare), nullptr) << "no path is no value, not empty text";
    ffi::NodeIDPtr* named = ffi::AnnotationSpecifier_getNodeID(bare);
    EXPECT_TRUE(ffi::NodeID_equals(named, id));
    for (SomePtr* box : {named, bare, id}) {
        ffi::AnnotationSpecifier_delete(box);
    }
}

TEST(KeldarFFIRecords, AJsonDocumentIsReadWrittenAndNestedThroughTheInterface)
{
    EXPECT_EQ(ffi::JsonWrapper_parse("{not json"), nullptr) << "a failed parse is no value";

    ffi::JsonWrapperPtr* document = ffi::JsonWrapper_make7(R"({"title": "Kündigung", "pages": 3, "sub": {"a": 1}})");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(taken(ffi::JsonWrapper_getString(document, "title")), "Kündigung");
    EXPECT_EQ(ffi::JsonWrapper_getInt64_t(document, "pages"), 3);
    EXPECT_EQ(ffi::JsonWrapper_getDouble(document, "pages"), 0.0) << "an integer is not a real";
    EXPECT_EQ(ffi::JsonWrapper_valueType(document, "missing"), 6);
    ffi::JsonWrapper_setBool(document, "readOnly", true);
    EXPECT_TRUE(ffi::JsonWrapper_getBool(document, "readOnly"));

    ffi::Vector_string* keys = ffi::JsonWrapper_keyset(document);
    ASSERT_NE(keys, nullptr);
    std::vector<std::string> listed;
    for (int i = 0; i < ffi::Vector_string_size(keys); ++i) {
        listed.push_back(taken(ffi::Vector_string_at(keys, i)).value_or("null"));
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"pages", "readOnly", "sub", "title"})) << "keys in byte order";
    ffi::Vector_string_delete(keys);

    // A sub-object is a view in place: a write through it reaches the document.
    ffi::JsonWrapperPtr* sub = ffi::JsonWrapper_getSubObject(document, "sub");
    ASSERT_NE(sub, nullptr);
    ffi::JsonWrapper_setString(sub, "b", "zwei");
    ffi::JsonWrapperPtr* again = ffi::JsonWrapper_getSubObject(document, "sub");
    EXPECT_EQ(taken(ffi::JsonWrapper_getString(again, "b")), "zwei");

    // An array stores copies: a later change of an element stays out of it.
    ffi::Vector_JsonWrapperPtr* items = ffi::Vector_JsonWrapperPtr_make();
    ffi::Vector_JsonWrapperPtr_push_back(items, sub);
    ffi::Vector_JsonWrapperPtr_push_back(items, again);
    ffi::JsonWrapper_setArrayOfObjects(document, "items", items);
    ffi::JsonWrapper_setString(sub, "b", "drei");
    ffi::Vector_JsonWrapperPtr* read = ffi::JsonWrapper_getArrayOfObjects(document, "items");
    ASSERT_EQ(ffi::Vector_JsonWrapperPtr_size(read), 2);
    ffi::JsonWrapperPtr* first = ffi::Vector_JsonWrapperPtr_at(read, 0);
    EXPECT_EQ(taken(ffi::JsonWrapper_getString(first, "b")), "zwei");

    EXPECT_TRUE(ffi::JsonWrapper_removeKey(document, "title"));
    EXPECT_FALSE(ffi::JsonWrapper_hasKey(document, "title"));
    EXPECT_FALSE(ffi::JsonWrapper_isThreadSafe(document));

    ffi::Vector_JsonWrapperPtr_delete(read);
    ffi::Vector_JsonWrapperPtr_delete(items);
    for (SomePtr* box : {first, again, sub, document}) {
        ffi::JsonWrapper_delete(box);
    }
}
