/*
 * Checks the event wrappers of the C interface against the core objects behind them. A test makes
 * an event through a make function, or boxes a core object with boxOf, then reads it back through
 * the getters or looks inside the handle with objectIn. Enums cross as plain ints, so expected
 * values are cast before they are compared. Handles that come out of make, boxOf or a getter are
 * the test's to delete, and deleting one leaves the others on the same object usable.
 */
#include "Pontrel/generated/KeldarFFI/tests/InterfaceTestSupport.h"

#include "Keldar/Data/ConflictResolverUserInputField.h"
#include "Keldar/Data/NodeID.h"
#include "Keldar/Data/UploadQueue.h"
#include "Keldar/Data/UploadQueueItem.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/Interface/ShowDialogEvent.h"
#include "Ostrum/EventBus.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <gtest/gtest.h>

namespace ffi = KeldarFFI;
using KeldarFFITest::taken;

namespace {

// A dialog event made through the interface, as the bridge makes one.
ffi::ShowDialogEventPtr* makeDialog()
{
    // The leading true is the modal flag that isModal reads back. The caller owns the handle and
    // ends it with ShowDialogEvent_delete.
    return ffi::ShowDialogEvent_make(true, "The text", "The caption", static_cast<int>(Dialogs::DialogButtons::YesNo),
                                     static_cast<int>(Dialogs::DialogStyle::Error));
}

// Counts the items it is asked to save; the resolution under test needs no more.
class SavingUploadQueue : public UploadQueue {
public:
    void enqueue(const boost::shared_ptr<Node>&, const std::string&) override {}
    std::vector<boost::shared_ptr<UploadQueueItem>> getUploadItems() const override { return {}; }
    boost::shared_ptr<UploadQueueItem> findItemByServerSideNodeID(const boost::shared_ptr<Node>&) const override
    {
        return {};
    }
    void discardItem(const boost::shared_ptr<UploadQueueItem>&) override {}
    void itemFailed(const boost::shared_ptr<UploadQueueItem>&) override {}
    void saveItem(const UploadQueueItem&) override { ++saved; }

    // A plain int is enough because the test reads it right after the save, on its own thread.
    int saved = 0;
};

} // namespace

// The id is taken from the interface type, while the made object is of another, more derived type
// with an id of its own. Code that compared the id computed from the object with
// ShowDialogEvent_getEventId would therefore never see a match.
TEST(KeldarFFIEventFamilies, TheDialogEventsIdIsTheInterfacesNotItsImplementations)
{
    EXPECT_EQ(ffi::ShowDialogEvent_getEventId(), EventBus::getEventId(typeid(Dialogs::ShowDialogEvent)));
    ffi::ShowDialogEventPtr* dialog = makeDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(ffi::ShowDialogEvent_getEventId(),
              EventBus::getEventId(KeldarFFITest::objectIn<Event>(dialog)));
    // The text comes before the caption, as in the core's factory.
    EXPECT_EQ(taken(ffi::ShowDialogEvent_getText(dialog)), "The text");
    EXPECT_EQ(taken(ffi::ShowDialogEvent_getCaption(dialog)), "The caption");
    EXPECT_EQ(ffi::ShowDialogEvent_getButtons(dialog), static_cast<int>(Dialogs::DialogButtons::YesNo));
    EXPECT_TRUE(ffi::ShowDialogEvent_isModal(dialog));
    ffi::ShowDialogEvent_delete(dialog);
}

// The first answer wins: after Yes and then No, getResult still gives Yes.
TEST(KeldarFFIEventFamilies, ADialogEventHasAResultOnlyOnceOneIsSetAndKeepsTheFirst)
{
    // The capture starts before the event is made, so the later check of the Interop channel
    // covers all the interface calls of this test.
    VelmorTest::CoreLogCapture log;
    ffi::ShowDialogEventPtr* dialog = makeDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(ffi::ShowDialogEvent_hasResult(dialog));
    ffi::ShowDialogEvent_setResult(dialog, static_cast<int>(Dialogs::DialogResult::Yes));
    EXPECT_TRUE(ffi::ShowDialogEvent_hasResult(dialog));
    EXPECT_EQ(ffi::ShowDialogEvent_getResult(dialog), static_cast<int>(Dialogs::DialogResult::Yes));

    // A second answer is the core's to log; nothing fails across the interface.
    ffi::ShowDialogEvent_setResult(dialog, static_cast<int>(Dialogs::DialogResult::No));
    EXPECT_EQ(ffi::ShowDialogEvent_getResult(dialog), static_cast<int>(Dialogs::DialogResult::Yes));
    EXPECT_TRUE(log.onChannel("Interop").empty());
    // A null handle counts as having no result, so callers need no null check before asking.
    EXPECT_FALSE(ffi::ShowDialogEvent_hasResult(nullptr));
    ffi::ShowDialogEvent_delete(dialog);
}

// Both values of the flag are tried, so a wrapper that dropped it or fixed it to one value would
// fail in one of the rounds.
TEST(KeldarFFIEventFamilies, AChildrenUpdateMadeFromANodeIDIsAboutThatNode)
{
    const NodeIDPtr id = NodeID::makeChannelNodeID(4711);
    SomePtr* idBox = KeldarFFITest::boxOf<const NodeID>(id);
    for (const bool changed : {true, false}) {
        SCOPED_TRACE(changed);
        ffi::NodeUpdatedChildrenPtr* event = ffi::NodeUpdatedChildren_make(idBox, changed);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(ffi::NodeUpdatedChildren_getChildrenChanged(event), changed);
        // The event hashes as its node does, whatever the changed flag is: both rounds expect the
        // same number.
        EXPECT_EQ(ffi::Event_getHashCode(event), ffi::NodeID_getHashCode(idBox));
        EXPECT_EQ(ffi::NodeID_getHashCode(idBox), static_cast<long long>(id->getHashCode()));
        // The getter hands out a new handle, deleted separately from the event and from idBox.
        ffi::NodeIDPtr* about = ffi::NodeEvent_getID(event);
        ASSERT_NE(about, nullptr);
        // This compares pointers, so the event must carry the very NodeID it was made from; an
        // equal copy would fail.
        EXPECT_EQ(KeldarFFITest::objectIn<NodeID>(about), id);
        ffi::NodeID_delete(about);
        EXPECT_EQ(taken(ffi::Event_getTypeName(event)), "NodeEvents::NodeUpdatedChildren");
        ffi::NodeUpdatedChildren_delete(event);
    }
    // The box is only lent to make, which is why one box serves both rounds and is deleted after
    // the loop.
    ffi::NodeID_delete(idBox);
}

// Neighbouring fields of the same type get different values where a swap must show: "anna" and
// "secret" would come back exchanged if the wrapper mixed up username and password.
TEST(KeldarFFIEventFamilies, FieldsReadBackInTheConstructorsOrder)
{
    ffi::FingerprintReadPtr* read = ffi::FingerprintRead_make(true, "anna", "secret", false, 3, false);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(ffi::FingerprintRead_getDidRetrieveCredentials(read));
    EXPECT_EQ(taken(ffi::FingerprintRead_getUsername(read)), "anna");
    EXPECT_EQ(taken(ffi::FingerprintRead_getPassword(read)), "secret");
    EXPECT_FALSE(ffi::FingerprintRead_getFinishedReading(read));
    EXPECT_EQ(ffi::FingerprintRead_getReadResultEnum(read), 3);
    EXPECT_FALSE(ffi::FingerprintRead_getIsAuthenticated(read));
    ffi::FingerprintRead_delete(read);

    ffi::NodeIDList* path = ffi::NodeIDList_make();
    SomePtr* idBox = KeldarFFITest::boxOf<const NodeID>(NodeID::makeChannelNodeID(12));
    ffi::NodeIDList_push_back(path, idBox);
    ffi::BackStackCheckpointPtr* checkpoint = ffi::BackStackCheckpoint_make(path, 7, true, -1);
    // The list goes before the checkpoint is read, so the event must not depend on the caller's
    // list staying alive.
    ffi::NodeIDList_delete(path);
    ASSERT_NE(checkpoint, nullptr);
    EXPECT_EQ(ffi::BackStackCheckpoint_getPageNumber(checkpoint), 7);
    EXPECT_TRUE(ffi::BackStackCheckpoint_isFullscreen(checkpoint));
    EXPECT_EQ(ffi::BackStackCheckpoint_getSecondPage(checkpoint), -1);
    // The path comes back as a list the caller deletes, and each element read from it is one more
    // handle to delete.
    ffi::NodeIDList* readPath = ffi::BackStackCheckpoint_getPath(checkpoint);
    ASSERT_EQ(ffi::NodeIDList_size(readPath), 1);
    ffi::NodeIDPtr* first = ffi::NodeIDList_at(readPath, 0);
    // The list may be copied on its way in and out, but its element is still the same NodeID
    // object.
    EXPECT_EQ(KeldarFFITest::objectIn<NodeID>(first), KeldarFFITest::objectIn<NodeID>(idBox));
    ffi::NodeID_delete(first);
    ffi::NodeIDList_delete(readPath);
    ffi::BackStackCheckpoint_delete(checkpoint);
    ffi::NodeID_delete(idBox);

    ffi::NodeIDList* emptyPath = ffi::NodeIDList_make();
    // An empty path is accepted; the 2 is the page number read back at the end.
    ffi::NavigatePathPtr* navigate = ffi::NavigatePath_make(emptyPath, 2);
    ffi::NodeIDList_delete(emptyPath);
    ASSERT_NE(navigate, nullptr);
    // Both modes start at 0 and are the raiser's to set.
    EXPECT_EQ(ffi::NavigatePath_getDisplayMode(navigate), 0);
    // The two modes get different values, 2 and 1, so setters that wrote to each other's field
    // would be noticed.
    ffi::NavigatePath_setDisplayMode(navigate, 2);
    ffi::NavigatePath_setPathMode(navigate, 1);
    EXPECT_EQ(ffi::NavigatePath_getDisplayMode(navigate), 2);
    EXPECT_EQ(ffi::NavigatePath_getPathMode(navigate), 1);
    EXPECT_EQ(ffi::NavigatePath_getPageNumber(navigate), 2);
    ffi::NavigatePath_delete(navigate);
}

// Saving must put the given fields on the item in their order, mark its pre-upload step as done,
// save it to the queue and run the completion callback. All of this has happened by the time
// UploadFailed_save returns, since the test checks it without waiting.
TEST(KeldarFFIEventFamilies, AnUploadFailureSavesTheFieldsOfTheListItIsGiven)
{
    const auto queue = boost::make_shared<SavingUploadQueue>();
    const auto item = boost::make_shared<UploadQueueItem>(UploadQueueItem::Fields{}, queue);
    int completions = 0;
    const auto failure =
        boost::make_shared<AppEvents::UploadFailed>(queue, item, nullptr, nullptr, [&completions] { ++completions; });
    // The event is boxed as its base Event, and UploadFailed_save finds the concrete event from
    // that.
    SomePtr* failureBox = KeldarFFITest::boxOf<Event>(failure);

    const auto first = boost::make_shared<ConflictResolverUserInputField>("first");
    const auto second = boost::make_shared<ConflictResolverUserInputField>("second");
    ffi::ConflictResolverUserInputFieldList* fields = ffi::ConflictResolverUserInputFieldList_make();
    for (const auto& field : {first, second}) {
        SomePtr* fieldBox = KeldarFFITest::boxOf<ConflictResolverUserInputField>(field);
        ffi::ConflictResolverUserInputFieldList_push_back(fields, fieldBox);
        // The box can go right after the push because the list keeps its own hold on the field.
        ffi::ConflictResolverUserInputField_delete(fieldBox);
    }
    ffi::UploadFailed_save(failureBox, fields);
    // Deleting the list before the item is read shows that the item does not rely on the caller's
    // list.
    ffi::ConflictResolverUserInputFieldList_delete(fields);

    const ConflictResolverUserInputFieldList saved = item->getUserInputFields();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0], first);
    EXPECT_EQ(saved[1], second);
    EXPECT_TRUE(item->hasDonePreUpload());
    // The item is saved once for the whole list, not once for each of the two fields.
    EXPECT_EQ(queue->saved, 1);
    EXPECT_EQ(completions, 1);
    ffi::UploadFailed_delete(failureBox);
}
