// Form metadata across the C interface, as the forms engine host reads and
// replaces it: every text key's four accessors over a shared JSON document,
// the numeric keys, the instance identity and node the record makes, and a
// replacement naming another instance refused whole.

#include "Pontrel/generated/KeldarFFI/tests/InterfaceTestSupport.h"

#include "Keldar/Data/NodeSource/FormMetadata.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <gtest/gtest.h>

namespace ffi = KeldarFFI;

namespace {

using KeldarFFITest::taken;

// One row of the table below: a key's spelling in the JSON document and the C functions that work
// on it. Plain function pointers let a single loop run the same checks on keys whose accessors are
// separate exported functions.
struct TextKey {
    const char* key;
    // The text handed back belongs to the caller, so the tests pass it through taken, which copies
    // and frees it.
    const char* (*get)(ffi::FormMetadataPtr*);
    bool (*has)(ffi::FormMetadataPtr*);
    // Answers whether there was something to remove: false for a key that is absent, true for one
    // that was set.
    bool (*remove)(ffi::FormMetadataPtr*);
    void (*set)(ffi::FormMetadataPtr*, const char*);
};

// Builds a row from one bare word: #key turns it into the JSON name and ## pastes it onto the
// function names. FORM_TEXT_KEY(title) gives "title" with FormMetadata_gettitle, _hastitle,
// _removetitle and _settitle, so the key must be spelled in the document exactly as in the
// function names.
#define FORM_TEXT_KEY(key)                                                                                             \
    TextKey{#key, &ffi::FormMetadata_get##key, &ffi::FormMetadata_has##key, &ffi::FormMetadata_remove##key,          \
            &ffi::FormMetadata_set##key}

// A text key is covered by the shared-document test only if it has a row here.
const TextKey kTextKeys[] = {
    FORM_TEXT_KEY(title),       FORM_TEXT_KEY(uuid),   FORM_TEXT_KEY(filename),         FORM_TEXT_KEY(state),
    FORM_TEXT_KEY(substate),    FORM_TEXT_KEY(assignee), FORM_TEXT_KEY(creator),        FORM_TEXT_KEY(description),
    FORM_TEXT_KEY(parent),      FORM_TEXT_KEY(sortKeyAscending), FORM_TEXT_KEY(sortKeyDescending),
};

#undef FORM_TEXT_KEY

} // namespace

TEST(KeldarFFIFormMetadata, EveryTextKeyIsReadAndWrittenThroughTheSharedDocument)
{
    const auto document = JsonWrapper::make();
    SomePtr* wrapper = KeldarFFITest::boxOf(document);
    // The record is made over the wrapper's document, not over a new one, which is what lets the
    // test look at each write from both sides.
    ffi::FormMetadataPtr* record = ffi::FormMetadata_make2(wrapper);
    ASSERT_NE(record, nullptr);

    // Each round starts with the key absent and ends with it removed, so the keys can share one
    // document without seeing each other's values.
    for (const TextKey& key : kTextKeys) {
        SCOPED_TRACE(key.key);
        EXPECT_FALSE(key.has(record));
        EXPECT_EQ(taken(key.get(record)), "") << "a missing key reads as empty text";
        EXPECT_FALSE(key.remove(record));

        // The key's own name is part of the value, for example "Kündigung title", so an accessor
        // wired to the wrong key would show. The ü checks that text beyond ASCII crosses
        // unchanged.
        const std::string value = std::string("Kündigung ") + key.key;
        key.set(record, value.c_str());
        EXPECT_TRUE(key.has(record));
        EXPECT_EQ(taken(key.get(record)), value);
        // The record shares the caller's document: the write is seen there.
        EXPECT_EQ(document->getString(key.key), value);

        EXPECT_TRUE(key.remove(record));
        EXPECT_FALSE(key.has(record));
        EXPECT_FALSE(document->hasKey(key.key));
    }

    // The record and the wrapper are separate boxes, and each needs its own delete although they
    // share a document.
    ffi::FormMetadata_delete(record);
    ffi::FormMetadata_delete(wrapper);
}

TEST(KeldarFFIFormMetadata, ItsNumbersIdentityAndNodeComeFromTheRecord)
{
    ffi::FormMetadataPtr* record = ffi::FormMetadata_make();
    ASSERT_NE(record, nullptr);
    // An unset library reads as -1, while an unset id reads as 0 further down; the two defaults
    // are not interchangeable.
    EXPECT_EQ(ffi::FormMetadata_getformLibraryId(record), -1) << "no library yet";
    EXPECT_EQ(ffi::FormMetadata_getSubmitted(record), 0);
    EXPECT_FALSE(ffi::FormMetadata_getReadOnly(record));

    // A negative id, to show that the sign survives the decimal text in the document and the way
    // into the node identity.
    ffi::FormMetadata_setid(record, -7);
    ffi::FormMetadata_setformLibraryId(record, 900);
    ffi::FormMetadata_settitle(record, "Kündigung");
    ffi::FormMetadata_setstate(record, "draft");
    EXPECT_TRUE(ffi::FormMetadata_hasid(record));
    EXPECT_EQ(ffi::FormMetadata_getid(record), -7);
    EXPECT_EQ(ffi::FormMetadata_getformLibraryId(record), 900);
    // Stored as decimal text, as the forms engine reads them.
    const auto object = KeldarFFITest::objectIn<JsonWrapper>(record);
    EXPECT_EQ(object->getString("id"), "-7");
    EXPECT_EQ(object->getString("formLibraryId"), "900");

    ffi::NodeIDPtr* id = ffi::FormMetadata_getNodeID(record);
    ASSERT_NE(id, nullptr);
    EXPECT_TRUE(ffi::NodeID_isFormInstance(id));
    EXPECT_EQ(ffi::NodeID_getValue(id), -7);

    // The node is built once and handed out again.
    ffi::NodePtr* node = ffi::FormMetadata_getNode(record);
    // A second box is returned here, so the comparison is between the objects inside, not between
    // the box pointers.
    ffi::NodePtr* again = ffi::FormMetadata_getNode(record);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(KeldarFFITest::objectIn<Node>(node), KeldarFFITest::objectIn<Node>(again));
    EXPECT_EQ(taken(ffi::Node_getTitle(node)), "Kündigung");
    EXPECT_TRUE(ffi::Node_isFile(node));

    // A record made from that node carries its node and its identity.
    ffi::FormMetadataPtr* fromNode = ffi::FormMetadata_make3(node);
    ASSERT_NE(fromNode, nullptr);
    ffi::NodePtr* kept = ffi::FormMetadata_getNode(fromNode);
    EXPECT_EQ(KeldarFFITest::objectIn<Node>(kept), KeldarFFITest::objectIn<Node>(node));

    ffi::FormMetadata_removeid(record);
    EXPECT_FALSE(ffi::FormMetadata_hasid(record));
    // The 0 alone can't be told from a stored zero; hasid is what says that the id is absent.
    EXPECT_EQ(ffi::FormMetadata_getid(record), 0);

    // Boxes of several families go through one delete function. Boxes that hold the same node are
    // still listed one by one, since each is an allocation of its own.
    for (SomePtr* box : {kept, fromNode, again, node, id, record}) {
        ffi::FormMetadata_delete(box);
    }
}

TEST(KeldarFFIFormMetadata, AReplacementNamingAnotherInstanceIsRefusedWhole)
{
    ffi::FormMetadataPtr* record = ffi::FormMetadata_make();
    ffi::FormMetadata_setid(record, 31);
    ffi::FormMetadata_settitle(record, "Before");

    // The id matches the record's 31 although it comes as text, so the replacement is taken. The
    // flag is text too, and "TRUE" in capitals reads as true.
    ffi::FormMetadata_updateFromJsonString(record, R"({"id": "31", "title": "Kündigung", "readOnly": "TRUE"})");
    EXPECT_EQ(taken(ffi::FormMetadata_gettitle(record)), "Kündigung");
    EXPECT_TRUE(ffi::FormMetadata_getReadOnly(record));

    // Capturing starts after the accepted replacement, so the single line expected below can only
    // come from the refused one.
    VelmorTest::CoreLogCapture log;
    ffi::FormMetadata_updateFromJsonString(record, R"({"id": "32", "title": "Elsewhere"})");
    // The title is still the one from the accepted replacement: the refused text changed neither
    // the title nor the id.
    EXPECT_EQ(taken(ffi::FormMetadata_gettitle(record)), "Kündigung");
    EXPECT_EQ(ffi::FormMetadata_getid(record), 31);
    const auto lines = log.onChannel("FormsSource");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front().level, "ERROR");
    EXPECT_TRUE(log.onChannel("Interop").empty()) << "the refusal is the core's, not a failed call";

    ffi::FormMetadata_delete(record);
}
