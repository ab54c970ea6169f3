// A node item's file operations over a real store logged in to the loopback
// server: the preview drawn from a plain copy, a new version handed to the
// tree's upload target, and opening in the default application of a scratch
// desktop, with the editor followed by the program's monitor and saves
// travelling through the real watcher, uploader and upload phase.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemOSX.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemUploadTarget.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/tests/NodeItemOpenTest.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/ClipboardHelperOSX.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/NodeItemPasteboardFormat.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/QVProcessMonitor.h"

#include "Pontrel/ModelExtensions/NodeItemDelegate.h"

#include "Keldar/Data/EditableDocument.h"
#include "Keldar/Data/LocalDataStoreImpl.h"
#include "Keldar/Data/NodeActionMakers.h"
#include "Keldar/Data/UploadQueue.h"
#include "Keldar/Data/UploadQueueItem.h"
#include "Keldar/Data/UploadSyncManager.h"
#include "Keldar/Server/EditingManager.h"
#include "Keldar/Server/EditingManagerImpl.h"
#include "Keldar/Server/tests/EditingWatcherPace.h"
#include "Keldar/Workflow/ViewEvents.h"
#include "Keldar/LocalisedString.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/HasEventHandlers.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Core/SettledSubscriptions.h"
#include "TestSupport/Loopback/UploadModel.h"
#include "TestSupport/Qt/QtTestSupport.h"
#include "TestSupport/Qt/ScratchXdgTree.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtWidgets/QMessageBox>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;
namespace fs = boost::filesystem;

// The tree's data source as an item sees it: a delegate that takes uploads.
class RecordingUploadTarget : public Pontrel::NodeItemDelegate, public NodeItemUploadTarget {
public:
    // One recorded call. The shared pointers keep the items alive until the target goes, so they
    // can be compared after the call. The flag starts as true, the opposite of what the upload
    // test expects.
    struct Upload {
        std::vector<std::string> paths;
        std::shared_ptr<Pontrel::NodeItem> target;
        std::shared_ptr<Pontrel::NodeItem> existing;
        bool prompt = true;
    };

    void childrenUpdated(const std::shared_ptr<Pontrel::NodeItem>&) override {}
    void myselfUpdated(const std::shared_ptr<Pontrel::NodeItem>&) override {}
    void browseFailed(const std::shared_ptr<Pontrel::NodeItem>&, const std::string&) override {}
    // Records the request and sends nothing, so a test can see exactly what an item passed on.
    void uploadFileToServer(const std::vector<std::string>& paths, const std::shared_ptr<Pontrel::NodeItem>& target,
                            const std::shared_ptr<Pontrel::NodeItem>& existing, bool prompt) override
    {
        uploads.push_back({paths, target, existing, prompt});
    }

    std::vector<Upload> uploads;
};

// Counts the in-program previews asked for.
class QuickLookRequests : private HasEventHandlers {
public:
    // The handler writes to count through this, so the destructor unsubscribes while count still
    // exists. The count is atomic so that an event delivered on another thread can be read from
    // the test's thread.
    QuickLookRequests()
    {
        EventBus::sharedInstance().subscribe([this](const EventPtr&) { ++count; }, nextHandlerId(),
                                             typeid(ViewEvents::ShowQuickLookWindow));
    }
    ~QuickLookRequests() { unsubscribeAndSettle(*this); }
    std::atomic<int> count{0};
};


TEST_F(NodeItemOSXStoreTest, APreviewIsDrawnFromAPlainCopyThatGoesWithIt)
{
    ASSERT_NO_FATAL_FAILURE(startStore());
    const NodePtr minutes = document(501, "Minutes.txt", std::nullopt, "Agenda\nBudget\nAny other business\n",
                                     Open, "text/plain");
    const auto item = itemOf(minutes);
    ASSERT_TRUE(item);

    // Not on the device: nothing, and nothing left in the plain folder.
    // Asking fetches the document; held at the gate, it cannot arrive first.
    files.closeGate();
    EXPECT_TRUE(NodeItemOSX::previewImage(*item, QSize(96, 96)).isNull());
    EXPECT_TRUE(nonsecureEntries().empty());
    files.openGate();

    ASSERT_NO_FATAL_FAILURE(download(minutes));
    const QImage preview = NodeItemOSX::previewImage(*item, QSize(96, 96));
    ASSERT_FALSE(preview.isNull());
    // The picture has exactly the size asked for.
    EXPECT_EQ(preview.size(), QSize(96, 96));
    // The preview is still held here, so its pixels no longer depend on the file they were drawn
    // from, and the plain copy must already be gone.
    for (const std::string& entry : nonsecureEntries()) {
        EXPECT_EQ(entry.find("Minutes.txt"), std::string::npos) << entry << " outlived the preview";
    }

    // The preview pane asks from a background thread: the thumbnail is made
    // there, a folder's icon on the GUI thread, and both come out the same.
    const auto reports = itemOf(folder(41, "Reports", std::nullopt));
    // Made on the GUI thread first, as the reference for the picture the background thread asks
    // for below.
    const QImage folderPreview = NodeItemOSX::previewImage(*reports, QSize(64, 64));
    ASSERT_FALSE(folderPreview.isNull());
    QImage fromBackground[2];
    std::atomic<bool> done{false};
    // The flag is set last, so both pictures are complete once it reads true.
    std::thread background([&] {
        fromBackground[0] = NodeItemOSX::previewImage(*item, QSize(96, 96));
        fromBackground[1] = NodeItemOSX::previewImage(*reports, QSize(64, 64));
        done = true;
    });
    // The GUI thread has to keep handling events while it waits, since the folder's icon is made
    // there. Going straight to join would leave both threads waiting for each other.
    const bool finished = pumpUntil([&] { return done.load(); });
    background.join();
    // Checked after the join and not before, because leaving the test with the thread still
    // joinable would end the whole program.
    ASSERT_TRUE(finished);
    EXPECT_EQ(fromBackground[0], preview);
    EXPECT_EQ(fromBackground[1], folderPreview);
}

TEST_F(NodeItemOSXStoreTest, ACheckoutGivesTheEditCopysPathOnceTheDocumentIsHere)
{
    ASSERT_NO_FATAL_FAILURE(startStore());
    const NodePtr minutes = document(506, "Minutes.txt", std::nullopt, "Agenda\n", Open, "text/plain");
    const auto item = itemOf(minutes);
    // The fetch that asking starts, held at the gate.
    files.closeGate();
    // With the document not downloaded there is nothing to edit, which shows as an empty path and
    // not as an exception.
    EXPECT_EQ(NodeItemOSX::checkoutFileForEdit(*item, false), "");
    files.openGate();
    ASSERT_NO_FATAL_FAILURE(download(minutes));
    const std::string copy = NodeItemOSX::checkoutFileForEdit(*item, false);
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(readFile(copy), "Agenda\n");
    // An identity that has no node gives the same empty path.
    EXPECT_EQ(NodeItemOSX::checkoutFileForEdit(*NodeItemCore2::createWithPtr(NodeID::makeChannelNodeID(404)), false),
              "");
    // No editor was launched whose exit could end this edit, so the test ends the checkout itself.
    store->getEditingManager()->cleanupDocument(minutes->getIDPtr());
}

TEST_F(NodeItemOSXStoreTest, ANewVersionGoesToTheTreesUploadTargetOnlyForAWritableDocument)
{
    ASSERT_NO_FATAL_FAILURE(startStore());
    const NodePtr reports = folder(40, "Reports", std::nullopt);
    const NodePtr writable = document(502, "Budget.txt", 40, "120\n", Open, "text/plain");
    writable->setWritable(true);
    reindex(writable);
    const NodePtr readOnly = document(503, "Forecast.txt", 40, "135\n", Open, "text/plain");
    readOnly->setWritable(false);
    reindex(readOnly);
    const auto parent = itemOf(reports);
    const auto target = std::make_shared<RecordingUploadTarget>();

    // The parent is passed in because it becomes the upload's target: the folder receives the
    // file, and the item itself is named as the existing document to replace.
    const auto budget = NodeItemCore2::createWithPtr(writable->getIDPtr(), parent);
    budget->setWeakDelegate(target);
    NodeItemOSX::uploadFile(*budget, "/home/alice/Budget v2.txt");
    ASSERT_EQ(target->uploads.size(), 1u);
    EXPECT_EQ(target->uploads[0].paths, std::vector<std::string>{"/home/alice/Budget v2.txt"});
    // Compared by address, so the target must receive the very parent and item objects used here,
    // not fresh items for the same identities.
    EXPECT_EQ(target->uploads[0].target, parent);
    EXPECT_EQ(target->uploads[0].existing, budget);
    EXPECT_FALSE(target->uploads[0].prompt);

    const auto forecast = NodeItemCore2::createWithPtr(readOnly->getIDPtr(), parent);
    forecast->setWeakDelegate(target);
    SeenBox box;
    // The answer has to be arranged before the call, because the alert is modal and uploadFile
    // does not return until someone closes it. The box is filled in by reference and must outlive
    // that answer.
    answerNextBox(box);
    NodeItemOSX::uploadFile(*forecast, "/home/alice/Forecast v2.txt");
    EXPECT_TRUE(box.seen);
    EXPECT_EQ(box.text, LocalisedString::localised("osx.not.writeable.title"));
    EXPECT_NE(box.informative.find("Forecast.txt"), std::string::npos) << box.informative;
    // The one upload is still the writable document's from above, so the refused call added
    // nothing.
    EXPECT_EQ(target->uploads.size(), 1u) << "a read-only document was sent";
}

TEST_F(NodeItemOSXStoreTest, ACopyAddsToThisProgramsItemsAndACutReplacesThem)
{
    ASSERT_NO_FATAL_FAILURE(startStore());
    const NodePtr budget = document(504, "Budget.txt", std::nullopt, "120\n", Open, "text/plain");
    const NodePtr forecast = document(505, "Forecast.txt", std::nullopt, "135\n", Open, "text/plain");
    // Budget alone is downloaded. Both documents can travel as this program's own items, but the
    // file offered to other programs below is checked against Budget's content.
    ASSERT_NO_FATAL_FAILURE(download(budget));
    const auto pasteboard = std::make_shared<DragPasteboard>();
    const auto budgetItem = itemOf(budget);
    const auto forecastItem = itemOf(forecast);

    NodeItemOSX::copyToPasteboard(*budgetItem, *pasteboard, false);
    // Called with false for the two trailing arguments, which the first copy leaves at their
    // defaults. Its node joins the one already there, and getNodes returns the two in the order
    // they were copied.
    NodeItemOSX::copyToPasteboard(*forecastItem, *pasteboard, false, false, false);
    ClipboardHelperOSX reader(pasteboard);
    std::deque<NodePtr> nodes = reader.getNodes();
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]->getID(), budget->getID());
    EXPECT_EQ(nodes[1]->getID(), forecast->getID());
    EXPECT_EQ(reader.getClipboardActionStyle(), ClipboardActionStyle::Copy);
    // Other programs get plain copies of what may leave.
    const QMimeData* data = pasteboard->mimeData();
    ASSERT_TRUE(data);
    // The comparison covers the whole list in order, so an additional format or a swapped pair
    // fails as well.
    EXPECT_EQ(data->formats(), (QStringList{QString::fromLatin1(NodeItemPasteboardFormat::kMimeType),
                                            QStringLiteral("text/uri-list")}));
    const QList<QUrl> urls = data->urls();
    ASSERT_FALSE(urls.empty());
    EXPECT_EQ(readFile(urls[0].toLocalFile().toStdString()), "120\n");

    // The pasteboard still holds both copied nodes at this point. The cut takes their place, so
    // the count falls from two to one and the action style changes with it.
    NodeItemOSX::cutToPasteboard(*forecastItem, *pasteboard);
    nodes = ClipboardHelperOSX(pasteboard).getNodes();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0]->getID(), forecast->getID());
    EXPECT_EQ(ClipboardHelperOSX(pasteboard).getClipboardActionStyle(), ClipboardActionStyle::Cut);
}


TEST_F(NodeItemOSXOpenTest, AnEditorThatRanPastTheHandOffClosesTheCopyOnceOnItsExit)
{
    const std::string content = "Quarter one: 120\n";
    ASSERT_NO_FATAL_FAILURE(startWithDocument(content));
    ASSERT_NO_FATAL_FAILURE(download(node));
    struct Case {
        const char* what;
        const char* behaviour;
    };
    // Both editors run for two seconds. The first keeps the copy open on descriptor 3 for that
    // time and the second never opens it, so the close has to follow the editor's exit and not the
    // state of the file.
    const Case cases[] = {
        {"holding the copy open", "exec 3<\"$1\"; sleep 2"},
        {"not holding it", "sleep 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        editorDoes(c.behaviour);
        // The first case leaves this record behind, and the wait below would then succeed before
        // the second editor had started.
        fs::remove(received);
        // The count keeps growing across the cases, so each one is measured against its own
        // starting value.
        const std::size_t closesBefore = closesByMonitor();

        NodeItemOSX::openExternally(*item);
        ASSERT_TRUE(checkedOut());
        const std::string copy = copyPath();
        ASSERT_TRUE(pumpUntil([&] { return fs::exists(received); }));
        // The record names the copy's path, which shows that the editor was given the checked-out
        // copy and not some other file.
        EXPECT_EQ(readFile(received), "1\n" + copy + "\n");
        EXPECT_FALSE(fs::exists(handedOff)) << "went to xdg-open, not to the followed editor";

        // The exit ends the edit: one close, and the uploader removes the copy.
        ASSERT_TRUE(pumpUntil([&] { return !checkedOut() && !fs::exists(copy); }, 60s));
        // Letting the queues run dry before counting gives a second, late close the chance to show
        // up.
        EXPECT_TRUE(drainNamedQueues());
        EXPECT_EQ(closesByMonitor(), closesBefore + 1);
    }
}

TEST_F(NodeItemOSXOpenTest, AHandOffEditorsQuickExitLeavesTheCopyOpenAndALaterSaveReachesTheServer)
{
    const std::string content = "Quarter one: 120\n";
    ASSERT_NO_FATAL_FAILURE(startWithDocument(content));
    ASSERT_NO_FATAL_FAILURE(download(node));
    // A launcher that lives a fifth of a second, against the two seconds of the followed editors
    // above. So short a run counts as handing the file to another program, and its exit must not
    // end the edit.
    editorDoes("sleep 0.2");

    NodeItemOSX::openExternally(*item);
    ASSERT_TRUE(checkedOut());
    const fs::path copy = copyPath();
    ASSERT_TRUE(pumpUntil([&] { return fs::exists(received); }));
    // The log line proves that the exit has been noticed. Without this wait the checks below could
    // pass simply because nothing had happened yet.
    ASSERT_TRUE(pumpUntil([&] { return !capture.matching("quit at once").empty(); }));
    EXPECT_EQ(closesByMonitor(), 0u);
    EXPECT_TRUE(checkedOut());
    EXPECT_TRUE(fs::exists(copy));

    // The program the launcher handed the file to saves later.
    const std::string edited = content + "Quarter two: 135\n";
    // Saves as many editors do, by writing a neighbour and renaming it over the copy. The watcher
    // has to recognise the replaced file as a change to the same document, though it was never
    // written in place.
    writeFile(copy.string() + ".saving", edited);
    fs::rename(copy.string() + ".saving", copy);
    const boost::shared_ptr<UploadQueue> queue = store->getUploadQueue();
    ASSERT_TRUE(pumpUntil([&] { return queue->getUploadItems().size() == 1; }));
    // The upload carries the earlier content plus the new line, so a stale or partly written copy
    // would not match.
    ASSERT_NO_FATAL_FAILURE(sendQueuedUploadAsSecondVersion(edited));
}

TEST_F(NodeItemOSXOpenTest, AnEditorThatAppendsAndQuitsAtOnceHasTheAppendSentBeforeTheCopyGoes)
{
    const std::string content = "Quarter one: 120\n";
    ASSERT_NO_FATAL_FAILURE(startWithDocument(content));
    ASSERT_NO_FATAL_FAILURE(download(node));
    // The shell adds one line to the copy and ends at once, so the save and the exit come almost
    // together.
    editorDoes("printf 'Quarter two: 135\\n' >> \"$1\"");

    NodeItemOSX::openExternally(*item);
    const fs::path copy = copyPath();
    const std::string edited = content + "Quarter two: 135\n";
    const boost::shared_ptr<UploadQueue> queue = store->getUploadQueue();
    bool copyThereWhenQueued = false;
    // The copy is examined inside the wait, at the first moment the upload is seen in the queue. A
    // check made afterwards could find the copy already removed and say nothing about the order.
    ASSERT_TRUE(pumpUntil([&] {
        if (queue->getUploadItems().size() != 1) {
            return false;
        }
        copyThereWhenQueued = fs::exists(copy) && readFile(copy) == edited;
        return true;
    }));
    EXPECT_TRUE(copyThereWhenQueued);
    // Such a quick exit counts as a hand-off, so at this point the monitor has closed nothing and
    // the append is still waiting to be sent.
    EXPECT_EQ(closesByMonitor(), 0u);
    ASSERT_NO_FATAL_FAILURE(sendQueuedUploadAsSecondVersion(edited));
}

TEST_F(NodeItemOSXOpenTest, ABundleIsCheckedOutFromAPlainCopyOfItsTreeAfterItsAlert)
{
    editorDoes("exit 0");
    ASSERT_NO_FATAL_FAILURE(startStore());
    const NodePtr deck = folder(60, "Deck.key", std::nullopt);
    const NodePtr slides = document(61, "Slides.xml", 60, "<slides/>\n", Open, "application/xml");
    ASSERT_NO_FATAL_FAILURE(download(slides));
    const auto deckItem = itemOf(deck);
    // The package is an ordinary folder with one child, and the listing must show that child
    // before the package is opened.
    ASSERT_EQ(listed(deckItem, 1).size(), 1u);

    // Both flags start at the opposite of what is expected, so the test fails if the alert never
    // appears and the callback never runs.
    bool plainCopyDuringAlert = false;
    bool checkedOutDuringAlert = true;
    SeenBox box;
    // Runs while openExternally is still waiting in its modal alert, the one moment at which the
    // order can be seen: the plain copy of the tree already exists and the checkout has not yet
    // happened.
    answerModalBox(0, [&](QMessageBox& alert) {
        box.seen = true;
        box.text = alert.text().toStdString();
        for (const std::string& entry : nonsecureEntries()) {
            plainCopyDuringAlert = plainCopyDuringAlert || entry.find("Deck.key/Slides.xml") != std::string::npos;
        }
        checkedOutDuringAlert = store->getEditingManager()->isDocumentCheckedOut(deck);
    });
    NodeItemOSX::openExternally(*deckItem);
    EXPECT_TRUE(box.seen);
    EXPECT_EQ(box.text, LocalisedString::localised("osx.bundle.warning.title"));
    EXPECT_TRUE(plainCopyDuringAlert);
    EXPECT_FALSE(checkedOutDuringAlert);

    // Gives access to the path of the checkout. That path is compared below with what xdg-open
    // received, so both have to name the same copy.
    const EditableDocumentPtr checkout = store->getEditingManager()->checkoutDocument(deck, false, "");
    ASSERT_TRUE(checkout);
    EXPECT_EQ(readFile(fs::path(checkout->getFilePath()) / "Slides.xml"), "<slides/>\n");
    // No application of the scratch desktop takes the package: it goes to
    // xdg-open, with no editor to follow.
    ASSERT_TRUE(pumpUntil([&] { return fs::exists(handedOff); }));
    EXPECT_EQ(readFile(handedOff), checkout->getFilePath() + "\n");
    // The plain copy seen during the alert was a step on the way to the checkout and must be gone
    // once the checkout exists.
    for (const std::string& entry : nonsecureEntries()) {
        EXPECT_EQ(entry.find("Slides.xml"), std::string::npos) << entry << " outlived the checkout";
    }
    // With no editor being followed, no exit will end this edit, so it is ended by hand.
    store->getEditingManager()->cleanupDocument(deck->getIDPtr());
}

TEST_F(NodeItemOSXOpenTest, WhatMayNotLeaveOrIsNotHereIsNeitherCheckedOutNorLaunched)
{
    editorDoes("exit 0");
    ASSERT_NO_FATAL_FAILURE(startWithDocument("Quarter one: 120\n", Closed));
    ASSERT_NO_FATAL_FAILURE(download(node));
    {
        // Open-in forbidden: previewed inside the program instead.
        QuickLookRequests previews;
        NodeItemOSX::openExternally(*item);
        // The request travels over the event bus, so it is waited for rather than expected on
        // return.
        EXPECT_TRUE(pumpUntil([&] { return previews.count.load() == 1; }));
        EXPECT_FALSE(checkedOut());
    }

    // Not downloaded yet: the not-synced alert, the fetch that asking
    // starts held at the gate.
    const NodePtr later = document(802, "Later.txt", kFolder, "later\n", Open, "text/plain");
    const auto laterItem = itemOf(later);
    SeenBox box;
    answerNextBox(box);
    files.closeGate();
    NodeItemOSX::openExternally(*laterItem);
    EXPECT_TRUE(box.seen);
    EXPECT_EQ(box.text, LocalisedString::localised("kvq.notsynced.warning.title"));
    // The alert takes the place of the checkout, so dismissing it must not leave the document
    // being edited.
    EXPECT_FALSE(store->getEditingManager()->isDocumentCheckedOut(later));
    files.openGate();

    // Emptying the queues first gives a launch that was merely delayed the time to leave its
    // record. The two absence checks below would mean little without it.
    EXPECT_TRUE(drainNamedQueues());
    EXPECT_FALSE(fs::exists(received));
    EXPECT_FALSE(fs::exists(handedOff));
}

TEST_F(NodeItemOSXOpenTest, ADocumentNoApplicationTakesSaysSoAndLeavesNothingBeingEdited)
{
    editorDoes("exit 0");
    ASSERT_NO_FATAL_FAILURE(startWithDocument("Quarter one: 120\n"));
    // The system's own xdg-open, which finds nothing in the scratch desktop,
    // with no web browser to fall back on.
    std::string systemOpener;
    for (const QString& folder : qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const fs::path candidate = fs::path(folder.toStdString()) / "xdg-open";
        boost::system::error_code notThere;
        if (!fs::equivalent(fs::path(folder.toStdString()), xdg.root() / "bin", notThere) && fs::exists(candidate)) {
            systemOpener = candidate.string();
            break;
        }
    }
    ASSERT_FALSE(systemOpener.empty()) << "xdg-open is not installed";
    // The exec replaces the shell with the real opener, so the opener's exit status is what the
    // caller sees, and "$@" passes the file's path on unchanged even if it contains spaces.
    xdg.addPathShim("xdg-open", "BROWSER=velmor-no-such-browser exec '" + systemOpener + "' \"$@\"");
    // Registers an application for PNG files whose program was never created, which sets up the
    // second case: a match is found, but starting it fails.
    xdg.setDefaultApplication("image/png", "velmor-gone", xdg.root() / "velmor-gone-editor");

    struct Case {
        const char* what;
        NodeID::value_t id;
        const char* title;
        const char* type;
        const char* bytes;
        const char* alertTitle;
    };
    // The first two cases fail in different places, one finding no application and one failing to
    // start it, yet have to show the same alert. The script is turned away because of its type and
    // has an alert of its own.
    const Case cases[] = {
        {"no application for its type", 811, "Figures.ods", "application/vnd.oasis.opendocument.spreadsheet",
         "Quarter,Total\n1,120\n", "osx.openin.noapplication.title"},
        {"its application cannot be started", 812, "Scan.png", "image/png", "\x89PNG\r\n\x1a\n",
         "osx.openin.noapplication.title"},
        {"a type that runs", 813, "tidy.sh", "application/x-shellscript", "#!/bin/sh\nrm -rf \"$HOME\"\n",
         "osx.openin.refused.title"},
    };
    const boost::shared_ptr<EditingManager> editing = store->getEditingManager();
    // The working folder is asked of the implementation class, so the cast must succeed before the
    // leftovers can be searched for.
    const auto* const impl = dynamic_cast<const EditingManagerImpl*>(editing.get());
    ASSERT_TRUE(impl);
    const fs::path working = impl->getWorkingFolder();
    // Every step reports through an error code, so a folder that is missing or vanishes during the
    // walk ends the list early instead of throwing.
    const auto entriesOf = [](const fs::path& base) {
        std::vector<std::string> entries;
        boost::system::error_code error;
        for (fs::recursive_directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
            entries.push_back(it->path().string());
        }
        return entries;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The new variable hides the fixture's method of the same name even within its own
        // initialiser, so the call has to go through this.
        const NodePtr document = this->document(c.id, c.title, kFolder, c.bytes, Open, c.type);
        ASSERT_NO_FATAL_FAILURE(download(document));
        const auto documentItem = itemOf(document);
        // Every box is answered and counted, for as long as this case runs.
        struct Boxes {
            bool live = true;
            int count = 0;
            SeenBox first;
        };
        // Shared with the waiting handlers, because one of them can still be armed when the loop
        // moves on to the next case.
        const auto boxes = std::make_shared<Boxes>();
        // A handler that arms itself again after every box. It refers to itself through a weak
        // pointer, since a strong one would form a cycle that is never freed; when the case ends,
        // the lock fails and the chain stops.
        const auto answerEach = std::make_shared<std::function<void()>>();
        *answerEach = [boxes, weakAnswer = std::weak_ptr<std::function<void()>>(answerEach)] {
            whenModalBoxOpens([boxes, weakAnswer](QMessageBox& alert) {
                // A handler left over from an earlier case does nothing, so it neither counts nor
                // clicks a box that belongs to a later one.
                if (!boxes->live) {
                    return;
                }
                // Keeps the texts of the first box and just counts the rest, so a second alert
                // raises the count to 2 and fails the check at the end of the case.
                if (boxes->count++ == 0) {
                    boxes->first = {true, alert.text().toStdString(), alert.informativeText().toStdString()};
                }
                clickBoxButton(alert, 0);
                if (const auto again = weakAnswer.lock()) {
                    (*again)();
                }
            });
        };
        (*answerEach)();
        NodeItemOSX::openExternally(*documentItem);
        // A launch can fail well after openExternally has returned, so the alert is waited for
        // with a generous limit.
        const bool told = pumpUntil([&] { return boxes->count >= 1; }, 60s);
        EXPECT_TRUE(told) << "no word that nothing opened it";
        EXPECT_EQ(boxes->first.text, LocalisedString::localised(c.alertTitle));
        // The alert has to name the document, so that the user knows which one did not open.
        EXPECT_NE(boxes->first.informative.find(c.title), std::string::npos) << boxes->first.informative;
        // Nothing stays being edited, and the copy is gone.
        EXPECT_TRUE(pumpUntil([&] { return editing->getDocumentEditCount() == 0; }, 60s))
            << editing->getDocumentEditCount() << " still being edited";
        EXPECT_FALSE(editing->isDocumentCheckedOut(document));
        // Work still queued could be about to remove the copy, so the search for leftovers waits
        // until the queues are empty.
        EXPECT_TRUE(drainNamedQueues());
        for (const std::string& entry : entriesOf(working)) {
            EXPECT_EQ(entry.find(c.title), std::string::npos) << entry << " was left behind";
        }
        // Checked after the queues have run dry, so a late second alert would be counted too.
        EXPECT_EQ(boxes->count, 1);
        // Switches off the handler that was armed again after the last box and is still waiting.
        boxes->live = false;
    }
    // Looked at once for all three cases: the scratch desktop's editor was not started for any of
    // them.
    EXPECT_FALSE(fs::exists(received));
}

} // namespace
