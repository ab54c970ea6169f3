// Progress, editing, version and logging families across the C interface,
// over the core's own objects: an item stage read through its base family
// and averaged by a tracker, version texts compared part by part, a log
// channel's threshold deciding what it writes, a joinable handle finished on
// another thread, annotation paths in a real folder, and upload items and
// attachment lists crossing as values.

#include "Pontrel/generated/KeldarFFI/tests/InterfaceTestSupport.h"

#include "Keldar/Data/ConflictResolverUserInputField.h"
#include "Keldar/Data/PdfAttachmentRecord.h"
#include "Keldar/Data/UploadQueueItem.h"
#include "Keldar/Interface/EditState.h"
#include "Keldar/Interface/ItemProgressStage.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "Ostrum/Task/Joinable.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <thread>

namespace ffi = KeldarFFI;

namespace {

using KeldarFFITest::objectIn;
using KeldarFFITest::taken;

// Deletes the boxes a test made, in reverse order, whatever it asserted.
class QueueEditingBoxes {
public:
    // Runs on a failed ASSERT too, since that only returns from the test. Reverse order lets boxes
    // made from others go before the ones they were made from.
    ~QueueEditingBoxes()
    {
        for (auto it = boxes_.rbegin(); it != boxes_.rend(); ++it) {
            ffi::Event_delete(*it);
        }
    }
    // Takes ownership and returns the same pointer, so a call can be wrapped where it is made. A
    // null is recorded and returned like any other result, which leaves the check to the test.
    // Boxes on the stack and list handles must not be passed in: the first are not allocated, the
    // second have delete functions of their own.
    SomePtr* operator()(SomePtr* box)
    {
        boxes_.push_back(box);
        return box;
    }

private:
    std::vector<SomePtr*> boxes_;
};

} // namespace

TEST(KeldarFFIProgress, AnItemStageReadsThroughItsBaseAndATrackerAveragesItsContributingStages)
{
    QueueEditingBoxes keep;
    // Stands for "no parent": the argument is a box without an object, not a null pointer.
    SomePtr noParent{};
    SomePtr* download = keep(ffi::ItemProgressStage_make("Download progress", ProgressStage::Download, &noParent));
    SomePtr* verifying = keep(ffi::ProgressStage_make("Verifying", ProgressStage::Processing));
    SomePtr* tracker = keep(ffi::ProgressTracker_make("Sync"));
    ASSERT_NE(download, nullptr);
    ASSERT_NE(verifying, nullptr);
    ASSERT_NE(tracker, nullptr);

    // The item stage's box is read by the base family's members.
    EXPECT_EQ(taken(ffi::ProgressStage_getName(download)), "Download progress");
    EXPECT_EQ(ffi::ProgressStage_getType(download), ProgressStage::Download);
    EXPECT_EQ(ffi::ProgressStage_getHashCode(download), ffi::ProgressStage_getID(download));
    EXPECT_NE(ffi::ProgressStage_getID(download), ffi::ProgressStage_getID(verifying));

    // Byte counts beyond 32 bits cross whole.
    ffi::ItemProgressStage_reset(download, 2'500'000'000LL, 10'000'000'000LL);
    EXPECT_EQ(ffi::ItemProgressStage_getDoneItems(download), 2'500'000'000LL);
    EXPECT_EQ(ffi::ItemProgressStage_getTotalItems(download), 10'000'000'000LL);
    EXPECT_FLOAT_EQ(ffi::ProgressStage_getStageProgress(download), 0.25f);
    ffi::ProgressStage_setStageProgress(verifying, 0.75f);

    // The download stage is added twice on purpose, with another stage in between, to show that a
    // repeat neither grows the list nor moves the entry.
    ffi::ProgressTracker_addStage(tracker, download);
    ffi::ProgressTracker_addStage(tracker, verifying);
    ffi::ProgressTracker_addStage(tracker, download); // listed once
    ffi::ProgessStagesList* list = ffi::ProgressTracker_getStages(tracker);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(ffi::ProgessStagesList_size(list), 2);
    // Each element comes out in a new box that the caller must delete, apart from the list handle
    // itself. Identity is therefore checked on the objects inside.
    SomePtr* first = keep(ffi::ProgessStagesList_at(list, 0));
    SomePtr* second = keep(ffi::ProgessStagesList_at(list, 1));
    EXPECT_EQ(objectIn<void>(first), objectIn<void>(download));
    EXPECT_EQ(objectIn<void>(second), objectIn<void>(verifying));
    ffi::ProgessStagesList_delete(list);

    // (0.25 + 0.75) / 2 is 0.5. Had the repeated download stage counted twice, the average would
    // be about 0.42.
    EXPECT_FLOAT_EQ(ffi::ProgressTracker_getOverallProgress(tracker), 0.5f);
    ffi::ProgressStage_setContributesToOverallProgress(verifying, false);
    EXPECT_FALSE(ffi::ProgressStage_contributesToOverallProgress(verifying));
    // With the verifying stage left out, the download's 0.25 is the whole average; the stage is
    // dropped from the divisor as well, or the result would be 0.125.
    EXPECT_FLOAT_EQ(ffi::ProgressTracker_getOverallProgress(tracker), 0.25f);

    // A stage can be the current one even though it no longer contributes to the overall progress.
    ffi::ProgressTracker_gotoStage(tracker, verifying);
    SomePtr* current = keep(ffi::ProgressTracker_getCurrentStage(tracker));
    EXPECT_EQ(objectIn<void>(current), objectIn<void>(verifying));

    // An error is absent (null) until set, then kept.
    EXPECT_EQ(taken(ffi::ProgressStage_getError(verifying)), std::nullopt);
    EXPECT_EQ(taken(ffi::ProgressStage_getErrorOrEmpty(verifying)), "");
    ffi::ProgressStage_setError(verifying, "Disk full");
    EXPECT_TRUE(ffi::ProgressStage_hasError(verifying));
    EXPECT_EQ(taken(ffi::ProgressStage_getError(verifying)), "Disk full");
}

// Order and equality of versions, checked in both directions for each pair, then the parts of a
// version read from text, and last the answers for a box without one.
TEST(KeldarFFIVersionNumber, TextsAreReadAndComparedPartByPart)
{
    struct Case {
        const char* lower;
        const char* higher;
    };
    for (const Case& c : {Case{"1.2.3.4", "1.2.3.5"}, Case{"1.9.9.9", "2.0"}, Case{"1.9", "1.10"},
                          Case{"7.0.0.12", "7.0.1"}, Case{"-1", "0"}}) {
        SCOPED_TRACE(std::string(c.lower) + " < " + c.higher);
        // A keeper for each round, so a pair's boxes are deleted before the next pair is read.
        QueueEditingBoxes keep;
        SomePtr* lower = keep(ffi::VersionNumber_read(c.lower));
        SomePtr* higher = keep(ffi::VersionNumber_read(c.higher));
        EXPECT_TRUE(ffi::VersionNumber_isLessThan(lower, higher));
        EXPECT_FALSE(ffi::VersionNumber_isLessThan(higher, lower));
        EXPECT_TRUE(ffi::VersionNumber_isGreaterOrEqualTo(higher, lower));
        EXPECT_FALSE(ffi::VersionNumber_equals(lower, higher));
    }

    QueueEditingBoxes keep;
    SomePtr* read = keep(ffi::VersionNumber_read("4.5.6"));
    // The text has three parts and the made version four: a part missing from the text counts as
    // 0, so the two are equal.
    SomePtr* made = keep(ffi::VersionNumber_make(4, 5, 6, 0));
    EXPECT_EQ(ffi::VersionNumber_getMajor(read), 4);
    EXPECT_EQ(ffi::VersionNumber_getMinor(read), 5);
    EXPECT_EQ(ffi::VersionNumber_getRevision(read), 6);
    EXPECT_EQ(ffi::VersionNumber_getBuild(read), 0);
    EXPECT_TRUE(ffi::VersionNumber_equals(read, made));
    EXPECT_TRUE(ffi::VersionNumber_isGreaterOrEqualTo(read, made));
    // A box holding no version answers false to every comparison.
    SomePtr empty{};
    EXPECT_FALSE(ffi::VersionNumber_equals(read, &empty));
    EXPECT_FALSE(ffi::VersionNumber_isLessThan(read, &empty));
    // Less-than and greater-or-equal are both false here, so neither can be worked out by negating
    // the other when a box may be empty.
    EXPECT_FALSE(ffi::VersionNumber_isGreaterOrEqualTo(read, &empty));
}

TEST(KeldarFFILogChannels, AChannelWritesWhatReachesItsThresholdAndTheRegistryLowersEveryChannel)
{
    QueueEditingBoxes keep;
    VelmorTest::CoreLogCapture capture;
    SomePtr* channel = keep(ffi::ChannelContainer_GetChannel("KeldarFFIChannelCheck"));
    // Asking again for the same name gives a second box on the same channel, so a threshold set
    // through one is seen through the other.
    SomePtr* again = keep(ffi::ChannelContainer_GetChannel("KeldarFFIChannelCheck"));
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(objectIn<void>(channel), objectIn<void>(again));
    EXPECT_EQ(taken(ffi::Channel_GetName(channel)), "KeldarFFIChannelCheck");
    // This must be checked before the registry call below, which changes the threshold of this
    // same channel object.
    EXPECT_EQ(ffi::Channel_GetThreshold(channel), Zyr::Channel::WARN);

    // One message below, one at and one above WARN. The middle one shows that the threshold itself
    // is included.
    ffi::Channel_Message2(channel, Zyr::Channel::DEBUG, "below the threshold");
    ffi::Channel_Message2(channel, Zyr::Channel::WARN, "at the threshold");
    ffi::Channel_Message2(channel, Zyr::Channel::ERROR, "Kündigung über dem Schwellwert");
    // Level and text are joined so that one comparison checks the level, the wording and the
    // order, and that the DEBUG message is absent.
    std::vector<std::string> written;
    for (const auto& line : capture.onChannel("KeldarFFIChannelCheck")) {
        written.push_back(line.level + " " + line.message);
    }
    EXPECT_EQ(written, (std::vector<std::string>{"WARN at the threshold", "ERROR Kündigung über dem Schwellwert"}));

    // The formatted text is returned to the caller, who frees it. Only the presence of level, name
    // and message is checked, so the layout between them may change.
    const auto formatted = taken(ffi::Channel_formatMessage(channel, "Named", "the text", Zyr::Channel::FATAL));
    ASSERT_TRUE(formatted);
    EXPECT_NE(formatted->find("FATAL"), std::string::npos) << *formatted;
    EXPECT_NE(formatted->find("Named"), std::string::npos) << *formatted;
    EXPECT_NE(formatted->find("the text"), std::string::npos) << *formatted;

    // The container's box is the process registry: lowering every channel
    // reaches the one above.
    SomePtr* registry = keep(ffi::ChannelContainer_make());
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(objectIn<void>(registry).get(), Zyr::ChannelContainer::instance().get());
    // Acts on the registry of the whole process, so channels other than this test's own are
    // changed too.
    ffi::ChannelContainer_setLogLevelOfAll(registry, Zyr::Channel::DEBUG);
    EXPECT_EQ(ffi::Channel_GetThreshold(channel), Zyr::Channel::DEBUG);
    ffi::Channel_Message2(channel, Zyr::Channel::DEBUG, "now written");
    EXPECT_EQ(capture.matching("now written").size(), 1u);
    // Sets this one channel above ERROR. An ERROR message was written earlier at WARN, so its
    // absence now is due to the new threshold alone.
    ffi::Channel_SetThreshold(channel, Zyr::Channel::FATAL);
    ffi::Channel_Message2(channel, Zyr::Channel::ERROR, "not written");
    EXPECT_TRUE(capture.matching("not written").empty());
}

// One thread waits in join while another marks the handle finished. Either may get there first: if
// the mark comes before the wait, join finds the handle already finished.
TEST(KeldarFFIJoinable, JoinReturnsOnceAnotherThreadMarksTheHandleFinished)
{
    QueueEditingBoxes keep;
    SomePtr* joinable = keep(ffi::Joinable_make());
    ASSERT_NE(joinable, nullptr);
    EXPECT_FALSE(objectIn<Joinable>(joinable)->isFinished());
    // The thread copies the box pointer but does not own the box, which therefore has to outlive
    // the thread; the keeper deletes it only after finisher has been joined.
    std::thread finisher([joinable] { ffi::Joinable_notifyFinished(joinable); });
    ffi::Joinable_join(joinable);
    EXPECT_TRUE(objectIn<Joinable>(joinable)->isFinished());
    // A std::thread that is still joinable when destroyed ends the process, so it is joined before
    // the test can return.
    finisher.join();
    // Finished stays finished: a later join returns at once.
    ffi::Joinable_join(joinable);
}

TEST(KeldarFFIAnnotations, PathsAndPresenceFollowTheManagersFolderAndANullNodeFailsWithOneLine)
{
    QueueEditingBoxes keep;
    VelmorTest::TempDir folder;
    // Making the manager also creates the Annotations folder below the one it is given, which lets
    // the test write there directly later on.
    SomePtr* manager = keep(ffi::DocumentAnnotationManager_make(folder.str().c_str()));
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(boost::filesystem::is_directory(folder / "Annotations"));

    SomePtr* id = keep(ffi::NodeID_makeChannelNodeID(42));
    const auto text = taken(ffi::NodeID_toString(id));
    ASSERT_TRUE(text);
    // The file name is the identity's text with a suffix, so the path can be worked out from the
    // node identity alone.
    EXPECT_EQ(taken(ffi::DocumentAnnotationManager_getFileNameFor(manager, id)), *text + ".annotation");
    const auto savePath = taken(ffi::DocumentAnnotationManager_getSavePath(manager, id));
    EXPECT_EQ(savePath, (folder.path() / "Annotations" / (*text + ".annotation")).string());
    EXPECT_FALSE(ffi::DocumentAnnotationManager_hasAnnotationsFor(manager, id));
    // Presence is decided by the file: the answer turns true once something is written at the save
    // path, without telling the manager.
    VelmorTest::writeFile(*savePath, "{}");
    EXPECT_TRUE(ffi::DocumentAnnotationManager_hasAnnotationsFor(manager, id));

    SomePtr* node = keep(ffi::Node_make(id, "Kündigung.pdf", ""));
    EXPECT_NE(keep(ffi::DocumentAnnotationManager_specifierFor(manager, node)), nullptr);
    // Starts after the successful call, so the one expected line belongs to the call with the
    // empty box.
    VelmorTest::CoreLogCapture capture;
    SomePtr noNode{};
    EXPECT_EQ(ffi::DocumentAnnotationManager_specifierFor(manager, &noNode), nullptr);
    EXPECT_EQ(capture.matching("Unexpected Exception calling specifierFor").size(), 1u);
    // This failure shows as a null result and a log line only. The forms source's loadResource
    // differs: its failures also leave a last-exception record for the calling thread.
    EXPECT_FALSE(ffi::LastException_hasLastException());
}

// The original is built in C++ and boxed, then copied across the C interface. Its fields are
// compared first, then the copy is changed and the original checked again through its own pointer.
TEST(KeldarFFIUploadItems, ACopyTakesEveryFieldAndChangesOnlyItself)
{
    UploadQueueItem::Fields fields;
    // The two identities have different values so that a swap of server and client side would be
    // noticed.
    fields.serverSideNodeID = NodeID::makeChannelNodeID(501);
    fields.clientSideNodeID = NodeID::makeChannelNodeID(77);
    fields.name = "Kündigung.docx";
    fields.ancestorHash = "9f2c";
    fields.contentType = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    fields.userInputFields.push_back(boost::make_shared<ConflictResolverUserInputField>("text"));
    fields.enqueuedDataPath = "/queue/QueueData/item";
    const auto original = boost::make_shared<UploadQueueItem>(fields);

    QueueEditingBoxes keep;
    SomePtr* originalBox = keep(KeldarFFITest::boxOf(original));
    SomePtr* copy = keep(ffi::UploadQueueItem_make2(originalBox));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(objectIn<void>(copy).get(), original.get());
    SomePtr* server = keep(ffi::UploadQueueItem_getServerSideNodeID(copy));
    SomePtr* client = keep(ffi::UploadQueueItem_getClientSideNodeID(copy));
    EXPECT_EQ(ffi::NodeID_getValue(server), 501);
    EXPECT_EQ(ffi::NodeID_getValue(client), 77);
    // The parent was never set in the fields above, and an absent identity crosses as a null
    // pointer, not as a box holding nothing.
    EXPECT_EQ(ffi::UploadQueueItem_getParentNodeID(copy), nullptr);
    EXPECT_EQ(taken(ffi::UploadQueueItem_getName(copy)), "Kündigung.docx");
    EXPECT_EQ(taken(ffi::UploadQueueItem_getAncestorHash(copy)), "9f2c");
    EXPECT_EQ(taken(ffi::UploadQueueItem_getContentType(copy)), fields.contentType);
    EXPECT_EQ(taken(ffi::UploadQueueItem_getEnqueuedDataPath(copy)), "/queue/QueueData/item");
    EXPECT_EQ(ffi::UploadQueueItem_getConflictBehaviour(copy), UploadQueueItem::Ask);
    EXPECT_FALSE(ffi::UploadQueueItem_hasDonePreUpload(copy));

    // The copy's answers and flags change; the original's stay.
    auto* answers = ffi::UploadQueueItem_getUserInputFields(copy);
    ASSERT_NE(answers, nullptr);
    EXPECT_EQ(ffi::ConflictResolverUserInputFieldList_size(answers), 1);
    SomePtr* added = keep(KeldarFFITest::boxOf(boost::make_shared<ConflictResolverUserInputField>("choice")));
    ffi::ConflictResolverUserInputFieldList_push_back(answers, added);
    ffi::UploadQueueItem_setUserInputFields(copy, answers);
    ffi::ConflictResolverUserInputFieldList_delete(answers);
    ffi::UploadQueueItem_setConflictBehaviour(copy, UploadQueueItem::Overwrite);
    ffi::UploadQueueItem_setDonePreUpload(copy, true);

    const auto changed = objectIn<UploadQueueItem>(copy);
    ASSERT_EQ(changed->getUserInputFields().size(), 2u);
    // The very object that was appended is in the item: putting it in the list and setting the
    // list did not clone it.
    EXPECT_EQ(changed->getUserInputFields()[1].get(), objectIn<void>(added).get());
    EXPECT_EQ(changed->getConflictBehaviour(), UploadQueueItem::Overwrite);
    EXPECT_TRUE(changed->hasDonePreUpload());
    // Still one answer here against two in the copy, so the items do not share the list, even
    // though the copy started with the same contents.
    EXPECT_EQ(original->getUserInputFields().size(), 1u);
    EXPECT_EQ(original->getConflictBehaviour(), UploadQueueItem::Ask);
    EXPECT_FALSE(original->hasDonePreUpload());
}

TEST(KeldarFFIPdfAttachments, AttachmentsKeepTheirOrderTheirContainerAndASizeBeyond32Bits)
{
    QueueEditingBoxes keep;
    SomePtr* container = keep(ffi::NodeID_makeChannelNodeID(9001));
    SomePtr* list = keep(ffi::PdfAttachments_make(container));
    ASSERT_NE(list, nullptr);
    // Cut to 32 bits, this size would read back as 705,032,704. The time stamp is beyond 32 bits
    // as well, and the second attachment's differs by 1.
    ffi::PdfAttachments_addAttachment(list, "Anlage 1.pdf", "/Verträge/Anlage 1.pdf", "application/pdf",
                                      5'000'000'000L, 1'700'000'000'000LL);
    ffi::PdfAttachments_addAttachment(list, "notes.txt", "/notes.txt", "text/plain", 12, 1'700'000'000'001LL);

    const auto attachments = objectIn<PdfAttachments>(list);
    // The list holds the same identity object that was passed in, not an equal copy. Below, each
    // attachment gives the container as its plain value, 9001.
    EXPECT_EQ(attachments->containerNodeID.get(), objectIn<void>(container).get());
    ASSERT_EQ(attachments->entries.size(), 2u);
    const auto& first = *attachments->entries[0];
    EXPECT_EQ(first.getName(), "Anlage 1.pdf");
    EXPECT_EQ(first.getChannelPath(), "/Verträge/Anlage 1.pdf");
    EXPECT_EQ(first.getContentType(), "application/pdf");
    EXPECT_EQ(first.getSize(), 5'000'000'000LL);
    EXPECT_EQ(first.getLastModified(), 1'700'000'000'000LL);
    EXPECT_EQ(first.getContainerChannelNode(), 9001);
    EXPECT_EQ(first.getId(), 0); // given when the source first stores it
    EXPECT_EQ(attachments->entries[1]->getName(), "notes.txt");
}

// A state is bound to a path when made, but the file appears only with clear. A second state over
// the same path then shows what was written.
TEST(KeldarFFIEditState, ClearingWritesAStateThatReadsBackAsNothingToResume)
{
    QueueEditingBoxes keep;
    VelmorTest::TempDir folder;
    const auto path = folder / "EditState";
    SomePtr* state = keep(ffi::EditState_make(path.c_str()));
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(boost::filesystem::exists(path));
    ffi::EditState_clear(state);
    EXPECT_TRUE(boost::filesystem::exists(path));

    SomePtr* reread = keep(ffi::EditState_make(path.c_str()));
    // Checked both before and after load: the first fixes what a fresh state answers, the second
    // shows that reading the cleared file doesn't turn it into an edit to resume.
    EXPECT_FALSE(objectIn<EditState>(reread)->getEditingInLibrary());
    ffi::EditState_load(reread);
    EXPECT_FALSE(objectIn<EditState>(reread)->getEditingInLibrary());
}
