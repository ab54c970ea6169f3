// The conflict resolver and the check-in form over refusals of the loopback
// server: a real session logged in, the upload queue keeping its records in
// a scratch store folder, the upload phase sending them through the real
// request layer, and a stand-in of the main window opening the sheets.
// Alerts are answered through the alert manager's scripted answer.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/tests/UploadFailureHostStandIn.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/SelectLocationCellView.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/tests/ScriptedNodeItem.h"

#include "Halvik/Async/WorkQueues.h"
#include "Halvik/Platform/Json/JsonWrapper.h"
#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemCore2.h"
#include "Pontrel/application/InteropInit.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/NodeData/NodeData.h"
#include "Keldar/Data/NodeData/NodeDataHandle.h"
#include "Keldar/Data/NodeSource/PendingUploadLister.h"
#include "Keldar/Data/UploadQueueImpl.h"
#include "Keldar/Data/UploadQueueItem.h"
#include "Keldar/Data/UploadSyncManager.h"
#include "Keldar/Data/tests/NodeComponentDoubles.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/LoggedInStoreTest.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/StoreDoubleInService.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/UploadStoreDouble.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/HasEventHandlers.h"
#include "Pontrel/Managers/AlertManagerOSX.h"
#include "Pontrel/ModelExtensions/Forms/Localized.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Core/SettledSubscriptions.h"
#include "TestSupport/Loopback/UploadModel.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/Qt/QtTestSupport.h"
#include "TestSupport/TestSupport.h"

#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QTreeView>

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>
#include <optional>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;
using Row = ConflictResolverWindowController::Row;

const std::string kConflictPassword = "Lantern-Quay-31";
constexpr std::int64_t kYes = Pontrel::AlertManagerOSX::firstButtonResponse;

// A scripted place whose node is the core's node of a real item.
class NodeBackedItem : public ScriptedNodeItem {
public:
    NodeBackedItem(ConstructionKey key, std::shared_ptr<Pontrel::NodeID> id, std::shared_ptr<NodeItem> parent,
                   Facts facts, std::shared_ptr<Pontrel::NodeItem> backing)
        : ScriptedNodeItem(key, std::move(id), std::move(parent), std::move(facts)), backing_(std::move(backing))
    {
    }
    // Sets only the name, so the remaining facts keep their defaults. Like "Drafts", which also
    // leaves them alone, the place then counts as a writable folder that the chooser lets a user
    // select.
    static std::shared_ptr<NodeBackedItem> make(const std::string& name, const std::shared_ptr<NodeItem>& parent,
                                                std::shared_ptr<Pontrel::NodeItem> backing)
    {
        return construct<NodeBackedItem>(nullptr, parent, Facts{.name = name}, std::move(backing));
    }
    // This is what sets the item apart from a plain scripted place: the resolver gets a real core
    // node for it and can carry out a move. The backing item must not be null, which
    // offerSharedFolder asserts before it builds the tree.
    std::shared_ptr<Pontrel::Node> node() override { return backing_->node(); }

private:
    std::shared_ptr<Pontrel::NodeItem> backing_;
};

// The identities the core raises NodeDeleted for, as text.
class DeletedNodes : private HasEventHandlers {
public:
    DeletedNodes()
    {
        EventBus::sharedInstance().subscribe(
            [this](const EventPtr& event) {
                // The cast needs no check, as the subscription below is for this one event type.
                const NodeIDPtr id = boost::static_pointer_cast<NodeEvents::NodeDeleted>(event)->getID();
                // The event may be delivered on another thread than the one that reads the list
                // through ids(), so both sides take the lock.
                std::lock_guard<std::mutex> lock(mutex_);
                ids_.push_back(id ? id->toString() : "none");
            },
            nextHandlerId(), typeid(NodeEvents::NodeDeleted));
    }
    // The handler holds a plain pointer to this object, so it has to be unsubscribed while the
    // mutex and the list still exist; members are destroyed after this body has run.
    ~DeletedNodes() { unsubscribeAndSettle(*this); }

    // Returns a copy made under the lock, so a caller can compare it while further events arrive.
    std::vector<std::string> ids() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return ids_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> ids_;
};

// Drives one refusal from end to end. refusedUpload queues a document and runs the upload phase,
// the server refuses it, and the UploadFailed event lands in failures. The test takes that event
// and gives it to the host, which opens the resolver or the form. What the user then picks shows
// in the queue, in the host's sheetEnds and in the controller's syncBlocked, which is 1 while a
// sheet waits for a decision and 0 once it is made.
class UploadConflictDialogsTest : public LoggedInStoreTest {
protected:
    UploadConflictDialogsTest() : LoggedInStoreTest(kConflictPassword) {}

    // Undoes the setup roughly backwards: first the host with its sheets, then the shared root and
    // the bus handlers, then the stores, and the session last. The body does this by hand because
    // much of the state belongs to the process and would otherwise leak into the next test.
    ~UploadConflictDialogsTest() override
    {
        // The alert manager is one shared instance; a scripted answer left in it would answer the
        // next test's alert.
        alerts().dismissNextWithButton.reset();
        host.reset();
        // The saved root goes back before the scripted items are released, so the shared root does
        // not point at a place of this test.
        if (savedRoot) {
            Pontrel::NodeItem::setRootItem(*savedRoot);
        }
        ScriptedNodeItem::releaseAll();
        // Both handlers capture this fixture, and their ids are constants that the next test
        // subscribes under again.
        for (const HandlerId id : {kFailedHandler, kSyncHandler}) {
            EventBus::sharedInstance().unsubscribe(id);
        }
        {
            std::lock_guard<std::mutex> lock(eventsMutex);
            failures.clear();
        }
        // The queue was made over the store and the store points to the queue, so the link is cut
        // here before the fixture lets go of its own pointer.
        uploadStore->uploadQueue.reset();
        queue.reset();
        // The application outlives the test and must not keep the doubles as its stores.
        app.setDataStore({});
        app.setLocalDataStore({});
        stopSession();
    }

    // A hook for choosing the Qt platform. SetUp calls it rather than a constructor, because a
    // virtual call from a base constructor would not reach the X11 override.
    virtual void makeApplication() { qtApplication(); }

    void SetUp() override
    {
        useShippedResources();
        makeApplication();
        // An ASSERT inside makeApplication leaves just that function. Without this check the setup
        // would go on to log in and build widgets without the application it needs.
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_NO_FATAL_FAILURE(login());
        // Comes after the login because it takes the session, and before the queue, which is made
        // over the store put in place here.
        putStoreDoubleInService(app, uploadStore, session, scratch.path() / "store", controller, localStore);
        EventBus& bus = EventBus::sharedInstance();
        bus.subscribe(
            [this](const EventPtr& event) {
                // The event can arrive on another thread while the test waits in refusedUpload,
                // hence the lock on both sides.
                std::lock_guard<std::mutex> lock(eventsMutex);
                failures.push_back(boost::static_pointer_cast<AppEvents::UploadFailed>(event));
            },
            kFailedHandler, typeid(AppEvents::UploadFailed));
        bus.subscribe([this](const EventPtr&) { ++syncRequests; }, kSyncHandler, typeid(AppEvents::SyncRequested));
        // The queue is built over the store and then handed to it, so the upload phase, which is
        // given just the store, works on the same queue the tests look into.
        queue = boost::make_shared<UploadQueueImpl>(uploadStore);
        uploadStore->uploadQueue = queue;
        // Made last, since the host holds a window and needs the Qt application to exist.
        host = std::make_unique<UploadFailureHostStandIn>();
    }

    // The shared root a chooser starts from: a library of a read-only
    // folder, a writable document and a writable folder, made on the device
    // (their places have no core node).
    void useScriptedLibraries()
    {
        // Remembered before it is replaced; an engaged savedRoot is also what tells the destructor
        // that there is something to put back.
        savedRoot = Pontrel::NodeItem::rootItem();
        const auto top = ScriptedNodeItem::make({.name = "Top", .count = 1});
        const auto libraries
            = ScriptedNodeItem::make({.name = "Libraries", .count = 1, .folder = false, .libraryRoot = true}, top);
        const auto team = ScriptedNodeItem::make({.name = "Team", .count = 3, .folder = false, .library = true}, libraries);
        // The children name team as their parent here, but team learns of them through setChildren
        // further down. Both directions have to be set for the chooser to walk the tree.
        ScriptedNodeItem::List children{
            ScriptedNodeItem::make({.name = "Published", .count = 2, .writable = false}, team),
            ScriptedNodeItem::make({.name = "Plan.docx", .folder = false, .file = true}, team),
            ScriptedNodeItem::make({.name = "Drafts", .count = 0}, team)};
        // backedFolder is read at this moment, so a test that wants "Shared" has to set it before
        // calling this method, as offerSharedFolder does.
        if (backedFolder) {
            children.push_back(NodeBackedItem::make("Shared", team, backedFolder));
        }
        team->setChildren(std::move(children));
        libraries->setChildren({team});
        top->setChildren({libraries});
        // The tree is published when it is complete, so a chooser that starts from the root finds
        // all levels filled.
        Pontrel::NodeItem::setRootItem(top);
    }

    // The chooser's row of that title below the library, expanded.
    QModelIndex chooserRow(const std::string& title)
    {
        // The chooser cell is there once the resolver shows the location page, so
        // choose(Row::ChooseLocation) comes first. The library row is awaited and expanded before
        // the wait for the title, which looks below that row. Callers check that the returned
        // index is valid.
        SelectLocationCellView& chooser = *resolver().selectLocationCell();
        const QModelIndex team = waitForRowTitled(*chooser.model(), {}, "Team", true);
        chooser.outlineView()->expand(team);
        return waitForRowTitled(*chooser.model(), team, title, true);
    }

    static Pontrel::AlertManagerOSX& alerts() { return *Pontrel::AlertManager::instance(); }

    // A local document on its way to folder 40 (`source`: an edit of that
    // server document), refused as scripted. It stays as localDocument.
    boost::shared_ptr<AppEvents::UploadFailed> refusedUpload(NodeID::value_t value, const std::string& title,
                                                             std::optional<UploadModel::Refusal> refusal,
                                                             NodeIDPtr source = {})
    {
        // Scripted before the queue runs, so that the coming upload meets it. Without a refusal
        // the server decides by its own state: in KeepMineAsksThenOverwritesOnTheNextUpload the
        // document was changed there, and in the form tests it asks for user input.
        if (refusal) {
            uploads.scriptRefusal(*refusal);
        }
        localDocument = uploadStore->localDocument(scratch.path() / "local", value, title, "my words",
                                                   NodeID::makeChannelNodeID(40), source);
        // An edit of a server document is queued with the text it started from; a new document has
        // no such text and passes an empty one.
        queue->enqueue(localDocument, source ? "what I started from" : "");
        // Here a refusal is the expected outcome, so an upload that succeeds, or does not finish
        // in time, fails the test and gives back a null event.
        if (!runUploads("uploadsFailed")) {
            ADD_FAILURE() << "the upload was not refused";
            return {};
        }
        boost::shared_ptr<AppEvents::UploadFailed> failure;
        // The controller's record and the bus event are separate signals, and the first can be
        // seen before the second has arrived, so the event is awaited on its own. If it does not
        // come, the result stays null.
        EXPECT_TRUE(waitUntil([&] {
            std::lock_guard<std::mutex> lock(eventsMutex);
            if (failures.empty()) {
                return false;
            }
            // The oldest event is taken out of the list, so a loop that calls this again for its
            // next document does not get the previous refusal a second time.
            failure = failures.front();
            failures.erase(failures.begin());
            return true;
        }));
        return failure;
    }

    // The core finds the last local document from now on, as it finds those
    // the device's store holds; the cache keeps it while the fixture does.
    void knowLocalDocument() { NodeFactory::sharedPtr()->getNodeCache().add(localDocument); }

    // A folder in the logged-in store's index, as a sync writes it.
    void storeFolder(NodeID::value_t value, const std::string& name, const std::string& channelPath)
    {
        // This writes to the store the session opened, not to the double that holds the upload
        // queue. The assertion leaves this method alone, which is why callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        const auto realStore = boost::dynamic_pointer_cast<DataStoreImpl>(session->getDataStore());
        ASSERT_TRUE(realStore);
        const nlohmann::json folder{{"name", name}, {"nodeType", "FOLDER"}, {"syncTime", 5}, {"channelPath", channelPath}};
        realStore->getNodeIndex()->writeNode(boost::make_shared<Node>(*NodeID::makeChannelNodeID(value),
                                                                      JsonWrapper(folder.dump()), realStore->getServer()),
                                             NodeIndex::NoMetadataMerge(), true);
    }

    // The chooser's libraries, holding also "Shared", a writable folder the
    // logged-in store knows (channel node 88).
    void offerSharedFolder()
    {
        Pontrel::InteropInit::load();
        // The folder has to be in the index before an item is created from its identity; the
        // assertion after it makes sure that the item found its node. The scripted tree comes last
        // because it picks up backedFolder while it is built.
        ASSERT_NO_FATAL_FAILURE(storeFolder(88, "Shared", "/Team/Shared"));
        backedFolder = NodeItemCore2::createWithPtr(NodeID::makeChannelNodeID(88));
        ASSERT_TRUE(backedFolder && NodeItemCore2::nodePtr(*backedFolder));
        useScriptedLibraries();
    }

    // The choice of the chooser's "Shared", which has to be selectable.
    void selectShared()
    {
        SelectLocationCellView& chooser = *resolver().selectLocationCell();
        const QModelIndex shared = chooserRow("Shared");
        ASSERT_TRUE(shared.isValid());
        chooser.outlineView()->selectionModel()->select(shared,
                                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Qt ignores click() on a disabled button, so without this check a later click could do
        // nothing and the test would fail far from the cause.
        ASSERT_TRUE(chooser.selectButton()->isEnabled());
    }

    // The upload phase of the store's queue (the double's unless told).
    ::testing::AssertionResult runUploads(const std::string& outcome, boost::shared_ptr<DataStore> store = {})
    {
        // The controller keeps counting through the whole test, so an outcome is recognised by its
        // count going up. In a loop over two refusals the second run starts at 1 and waits for 2;
        // a plain check for a record would be satisfied by the first run.
        const std::size_t before = controller->count(outcome);
        // The manager is a local that lives until the outcome is recorded. A test passes its own
        // store when the item to send lies in another queue than the double's, as after a move.
        const auto manager = boost::make_shared<UploadSyncManager>(controller, store ? store : uploadStore);
        manager->start();
        if (!pumpQtUntil([&] { return controller->count(outcome) > before; }, 60s)) {
            return ::testing::AssertionFailure() << "no " << outcome;
        }
        return ::testing::AssertionSuccess();
    }

    std::vector<UploadModel::Post> uploadPosts() const
    {
        // Keeps just the posts that carry a document; the server model records posts to other
        // paths as well, and those would upset the counts.
        std::vector<UploadModel::Post> found;
        for (const UploadModel::Post& post : uploads.posts()) {
            if (post.path == "/device/upload") {
                found.push_back(post);
            }
        }
        return found;
    }

    // The refusal again as an event made here, holding its own blocker and
    // completion; the refusal's blocker goes.
    boost::shared_ptr<AppEvents::UploadFailed> eventLike(const boost::shared_ptr<AppEvents::UploadFailed>& refused,
                                                         AppEvents::UploadFailed::Completion completion)
    {
        // Released first, so that the one blocker counted afterwards belongs to the new event. A
        // test can then tell from syncBlocked returning to 0 that the sheet let go of the event it
        // was given.
        refused->getSyncBlocker()->release();
        return boost::make_shared<AppEvents::UploadFailed>(queue, refused->getItem(), refused->getResponse(),
                                                           controller->makeSyncBlocker(), std::move(completion));
    }

    // Valid after the host has opened a conflict sheet; tests assert host->conflictResolver before
    // they call this.
    ConflictResolverWindowController& resolver() { return *host->conflictResolver; }

    std::vector<Row> shownRows()
    {
        std::vector<Row> rows;
        for (const Row row : {Row::Header, Row::UseMyDoc, Row::UseServerDoc, Row::DeleteFile, Row::ChooseLocation,
                              Row::TryLater, Row::ConflictInfo}) {
            // A negative index means that the table does not hold the row.
            if (resolver().rowOf(row) >= 0) {
                rows.push_back(row);
            }
        }
        // Sorted by the place in the table rather than by the list above, so comparing the result
        // with an expected list checks the order on screen as well as the selection of rows.
        std::sort(rows.begin(), rows.end(), [this](Row a, Row b) { return resolver().rowOf(a) < resolver().rowOf(b); });
        return rows;
    }

    // Selecting a row is already the decision; there is no further button. Where the choice asks a
    // question, the modal box runs inside selectRow, so the answer has to be arranged before this
    // call, and the outcome can be checked as soon as it returns.
    void choose(Row row)
    {
        const int at = resolver().rowOf(row);
        ASSERT_GE(at, 0);
        resolver().tableView()->selectRow(at);
    }

    // Fixed ids, unlike those from nextHandlerId(), so the destructor can unsubscribe without
    // having kept anything. The two must differ from each other.
    static constexpr HandlerId kFailedHandler = 48001;
    static constexpr HandlerId kSyncHandler = 48002;

    UploadModel uploads{server, model};
    boost::shared_ptr<UploadStore> uploadStore = boost::make_shared<UploadStore>();
    boost::shared_ptr<FakeLocalDataStore> localStore = boost::make_shared<FakeLocalDataStore>(boost::make_shared<CallLog>());
    boost::shared_ptr<SyncControllerRecorder> controller = boost::make_shared<SyncControllerRecorder>();
    boost::shared_ptr<UploadQueueImpl> queue;
    std::unique_ptr<UploadFailureHostStandIn> host;
    // Optional around a pointer, so that "root not replaced" stays distinct from "the root was
    // null", which has to be restored too.
    std::optional<std::shared_ptr<Pontrel::NodeItem>> savedRoot;
    // When set, the library also holds "Shared", whose node is this item's.
    std::shared_ptr<Pontrel::NodeItem> backedFolder;
    // Each refusedUpload replaces it, so knowLocalDocument has to follow the refusal it is meant
    // for and come before the next one.
    NodePtr localDocument;

    std::mutex eventsMutex;
    std::vector<boost::shared_ptr<AppEvents::UploadFailed>> failures;
    // Atomic because the bus handler may count on another thread while a test compares.
    std::atomic<int> syncRequests{0};
};

} // namespace

// The rows follow the refusal, and the server's words stay plain text.
TEST_F(UploadConflictDialogsTest, TheRowsFollowTheRefusalAndTheMessageIsPlainText)
{
    struct Case {
        const char* name;
        UploadModel::Refusal refusal;
        std::vector<Row> rows;
    };
    // In these two cases the first flag goes with the UseMyDoc row, and the second with
    // UseServerDoc in the place of DeleteFile. The other rows appear in both.
    const Case cases[] = {
        {"a new document that may overwrite", {true, false, "Taken <b>now</b>"},
         {Row::Header, Row::UseMyDoc, Row::DeleteFile, Row::ChooseLocation, Row::TryLater, Row::ConflictInfo}},
        {"an update without retry", {false, true, "Locked"},
         {Row::Header, Row::UseServerDoc, Row::ChooseLocation, Row::TryLater, Row::ConflictInfo}},
    };
    NodeID::value_t value = 601;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "Doc" + std::to_string(value) + ".txt";
        host->onUploadFailed(refusedUpload(value++, name, c.refusal));
        ASSERT_TRUE(host->conflictResolver);
        EXPECT_TRUE(resolver().isVisible());
        EXPECT_EQ(resolver().windowModality(), Qt::WindowModal);
        EXPECT_EQ(shownRows(), c.rows);
        EXPECT_EQ(resolver().tableView()->rowCount(), static_cast<int>(c.rows.size()));
        EXPECT_EQ(resolver().tableView()->rowHeight(0), 120);
        EXPECT_EQ(resolver().tableView()->rowHeight(1), 60);
        // The header and the information row cannot be chosen.
        for (const int row : {0, static_cast<int>(c.rows.size()) - 1}) {
            // The last row is taken from the case's own length: rows 0 and 5 for the first case
            // with six rows, 0 and 4 for the second with five.
            resolver().tableView()->selectRow(row);
            EXPECT_TRUE(resolver().tableView()->selectedItems().isEmpty());
        }
        // The two-argument arg() fills both places in one pass, so a percent sign in the
        // document's name or the server's message is not taken for a place marker. The tags in
        // "Taken <b>now</b>" are expected to appear as typed.
        const QString expected = QString::fromStdString(Pontrel::localized("kvq.conflicts.errormessage"))
                                     .arg(QString::fromStdString(name), QString::fromStdString(c.refusal.message));
        EXPECT_EQ(resolver().errorMessageField()->text(), expected);
        EXPECT_EQ(resolver().errorMessageField()->textFormat(), Qt::PlainText);
        EXPECT_TRUE(host->showingConflict);
        // Ends this sheet before the next refusal opens another; 0 is the code for a sheet left
        // without a decision, so two cases give {0, 0}.
        resolver().closeDialog(0);
    }
    EXPECT_EQ(host->sheetEnds, (std::vector<int>{0, 0}));
}

// Keep mine asks first, naming where the document goes when the core knows
// its local node; "No" leaves all as it was, "Yes" overwrites on the next
// upload. The refusal is the server's own: the document changed there.
TEST_F(UploadConflictDialogsTest, KeepMineAsksThenOverwritesOnTheNextUpload)
{
    ASSERT_NO_FATAL_FAILURE(storeFolder(40, "Reports", "/Team/Reports"));
    struct Case {
        const char* name;
        bool known;
        const char* location;
    };
    // Folder 40 is stored for both cases. The first still reads "Unknown Location", because the
    // way to the folder starts from the local node, which the core cannot find there.
    const Case cases[] = {
        {"a local node the core does not know", false, "Unknown Location"},
        {"a local node the core knows, bound for a folder it knows", true, "/Team/Reports"},
    };
    NodeID::value_t value = 611;
    std::int64_t document = 71;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "Report" + std::to_string(document) + ".txt";
        uploads.addDocument(document, 40, name, "server edit");
        // Read before the upload is queued, because queueing asks for a sync by itself. That
        // request and the one from the final choice make the two expected below.
        const int syncs = syncRequests.load();
        const std::size_t ends = host->sheetEnds.size();
        const auto refused = refusedUpload(value++, name, std::nullopt, NodeID::makeChannelNodeID(document));
        ASSERT_TRUE(refused);
        // Has to come after refusedUpload, which creates the document, and before the sheet opens
        // and works out the location.
        if (c.known) {
            knowLocalDocument();
        }
        host->onUploadFailed(refused);
        ASSERT_TRUE(host->conflictResolver);
        ASSERT_GE(resolver().rowOf(Row::UseMyDoc), 0);
        EXPECT_EQ(resolver().uploadLocation(), c.location);

        const std::string asked = QString::fromStdString(Pontrel::localized("kvq.conflicts.uploadingto"))
                                      .arg(QString::fromLatin1(c.location))
                                      .toStdString();
        std::vector<std::string> messages;
        const auto read = [&messages](QMessageBox& box) { messages.push_back(box.text().toStdString()); };
        // With no scripted answer the alert opens as a real message box, so its text can be read.
        // Button 1 is "No" here and button 0 is "Yes".
        alerts().dismissNextWithButton.reset();
        answerModalBox(1, read);
        ASSERT_NO_FATAL_FAILURE(choose(Row::UseMyDoc));
        EXPECT_TRUE(resolver().isVisible());
        EXPECT_EQ(host->sheetEnds.size(), ends);
        EXPECT_EQ(controller->syncBlocked.load(), 1);
        EXPECT_EQ(queue->getUploadItems()[0]->getConflictBehaviour(), UploadQueueItem::Ask);

        answerModalBox(0, read);
        // The same row is chosen a second time after the "No". It has to ask again, which the two
        // recorded messages prove; a row left selected would give no new selection change.
        ASSERT_NO_FATAL_FAILURE(choose(Row::UseMyDoc));
        EXPECT_EQ(messages, (std::vector<std::string>{asked, asked}));
        ASSERT_EQ(host->sheetEnds.size(), ends + 1);
        EXPECT_EQ(host->sheetEnds.back(), 1);
        EXPECT_FALSE(resolver().isVisible());
        EXPECT_EQ(controller->syncBlocked.load(), 0);
        EXPECT_TRUE(waitUntil([&] { return syncRequests.load() == syncs + 2; })); // the enqueue's and the choice's
        ASSERT_TRUE(runUploads("uploadsDone"));
        const auto up = uploadPosts();
        ASSERT_FALSE(up.empty());
        // The last post is the one to read, as the list may also hold uploads from earlier runs.
        EXPECT_EQ(nlohmann::json::parse(up.back().fileInfo).at("behaviourOnConflict"), "Overwrite");
        const auto documents = uploads.documents();
        const auto updated = std::find_if(documents.begin(), documents.end(),
                                          [&](const UploadModel::Document& each) { return each.id == document; });
        ASSERT_NE(updated, documents.end());
        EXPECT_EQ(updated->versions.back().bytes, "my words");
        ++document;
    }
}

// Use the server's: the item leaves the queue and the server keeps its version.
TEST_F(UploadConflictDialogsTest, UseTheServersDropsTheItem)
{
    host->onUploadFailed(refusedUpload(612, "Locked.txt", UploadModel::Refusal{false, true, "Locked"}));
    ASSERT_TRUE(host->conflictResolver);
    // Answers the question without opening a box; this test does not look at its text.
    alerts().dismissNextWithButton = kYes;
    ASSERT_NO_FATAL_FAILURE(choose(Row::UseServerDoc));
    EXPECT_EQ(host->sheetEnds, std::vector<int>{1});
    EXPECT_TRUE(queue->getUploadItems().empty());
    EXPECT_EQ(controller->syncBlocked.load(), 0);
    // Counted after the refusal, so the comparison covers just the next run. That run still ends
    // in "uploadsDone", with an empty queue and nothing posted.
    const std::size_t posts = uploads.posts().size();
    ASSERT_TRUE(runUploads("uploadsDone"));
    EXPECT_EQ(uploads.posts().size(), posts);
}

// Delete: its own question, then the item leaves the queue, the core hears
// that the local node is deleted, and nothing is sent.
TEST_F(UploadConflictDialogsTest, DeleteAsksByNameAndSendsNothing)
{
    const auto refused = refusedUpload(613, "Draft.txt", UploadModel::Refusal{true, false, "Taken"});
    ASSERT_TRUE(refused);
    knowLocalDocument();
    // Subscribed before the choice is made, so the deletion cannot slip by unheard.
    const DeletedNodes deleted;
    host->onUploadFailed(refused);
    ASSERT_TRUE(host->conflictResolver);
    std::string informative;
    alerts().dismissNextWithButton.reset();
    // Arranged before choose(), which does not return until the box is closed. The text is copied
    // out while the box is open, and button 0 confirms.
    whenModalBoxOpens([&](QMessageBox& box) {
        informative = box.informativeText().toStdString();
        clickBoxButton(box, 0);
    });
    ASSERT_NO_FATAL_FAILURE(choose(Row::DeleteFile));
    EXPECT_EQ(informative, "Really delete your document \"Draft.txt\"?");
    EXPECT_EQ(host->sheetEnds, std::vector<int>{1});
    EXPECT_TRUE(queue->getUploadItems().empty());
    // The event may reach the handler after the choice has returned, so the list is awaited before
    // its content is compared.
    EXPECT_TRUE(waitUntil([&] { return !deleted.ids().empty(); }));
    EXPECT_EQ(deleted.ids(), std::vector<std::string>{localDocument->getIDPtr()->toString()});
    const std::size_t posts = uploads.posts().size();
    ASSERT_TRUE(runUploads("uploadsDone"));
    EXPECT_EQ(uploads.posts().size(), posts);
}

// Escape, the try-later row and a Select without a usable place all set the
// item aside and release the blocker without asking for a sync.
TEST_F(UploadConflictDialogsTest, EveryWayOutWithoutAChoiceSetsTheItemAside)
{
    struct Case {
        const char* name;
        std::function<void(ConflictResolverWindowController&)> leave;
    };
    const Case cases[] = {
        {"Escape", [](ConflictResolverWindowController& sheet) { QTest::keyClick(&sheet, Qt::Key_Escape); }},
        {"the try-later row",
         [](ConflictResolverWindowController& sheet) {
             sheet.tableView()->selectRow(sheet.rowOf(Row::TryLater));
         }},
        {"Select with no place chosen",
         [](ConflictResolverWindowController& sheet) {
             // Opens the chooser and then calls selectLocation() itself. Going through the button
             // would prove nothing, since a disabled button ignores a click.
             sheet.tableView()->selectRow(sheet.rowOf(Row::ChooseLocation));
             ASSERT_TRUE(sheet.isDisplaySelectLocation());
             sheet.selectLocation();
         }},
    };
    NodeID::value_t value = 620;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->onUploadFailed(refusedUpload(value, "Doc" + std::to_string(value) + ".txt",
                                           UploadModel::Refusal{true, false, "Taken"}));
        ++value;
        ASSERT_TRUE(host->conflictResolver);
        // Both counts are taken with the sheet already open, so what queueing and refusing the
        // document added does not enter the comparison.
        const std::size_t retries = controller->count("setNeedsRetry(false)");
        const int syncs = syncRequests.load();
        ASSERT_NO_FATAL_FAILURE(c.leave(resolver()));
        EXPECT_EQ(host->sheetEnds.back(), 0);
        EXPECT_FALSE(host->showingConflict);
        EXPECT_EQ(controller->syncBlocked.load(), 0);
        EXPECT_EQ(controller->count("setNeedsRetry(false)"), retries + 1);
        // An item set aside stays in the queue, so the list grows with each case and the newest
        // one is at the back.
        EXPECT_TRUE(queue->getUploadItems().back()->isSetAside());
        // A sync request still waiting on the main queue would arrive after the comparison and go
        // unnoticed; draining the queue first makes "no request" a real result.
        ASSERT_TRUE(drainQueues({Halvik::WorkQueues::Main()}, 30s));
        EXPECT_EQ(syncRequests.load(), syncs);
    }
}

// The move choice shows the chooser; its Cancel brings back the same rows
// with nothing resolved.
TEST_F(UploadConflictDialogsTest, TheChoosersCancelReturnsToTheSameRows)
{
    host->onUploadFailed(refusedUpload(630, "Moving.txt", UploadModel::Refusal{true, false, "Taken"}));
    ASSERT_TRUE(host->conflictResolver);
    const std::vector<Row> before = shownRows();
    ASSERT_NO_FATAL_FAILURE(choose(Row::ChooseLocation));
    ASSERT_TRUE(resolver().isDisplaySelectLocation());
    // The chooser takes the place of the choices inside the same table: one row, as high as the
    // visible area.
    EXPECT_EQ(resolver().tableView()->rowCount(), 1);
    EXPECT_EQ(resolver().tableView()->rowHeight(0), resolver().tableView()->viewport()->height());
    EXPECT_TRUE(resolver().selectLocationCell()->isVisible());
    resolver().selectLocationCell()->cancelButton()->click();
    EXPECT_FALSE(resolver().isDisplaySelectLocation());
    EXPECT_EQ(shownRows(), before);
    EXPECT_TRUE(resolver().isVisible());
    EXPECT_TRUE(host->sheetEnds.empty());
    // Still blocked, since going back from the chooser decides nothing. The closeDialog(0) at the
    // end is what finishes this sheet.
    EXPECT_EQ(controller->syncBlocked.load(), 1);
    resolver().closeDialog(0);
}

// In the chooser only a writable folder can be selected; Select on a place
// the core has no node for resolves as try later and the next run goes on.
TEST_F(UploadConflictDialogsTest, SelectOnAPlaceWithoutANodeSetsTheItemAside)
{
    // Set before the sheet opens, so the chooser starts from the scripted root.
    useScriptedLibraries();
    host->onUploadFailed(refusedUpload(631, "Elsewhere.txt", UploadModel::Refusal{true, false, "Taken"}));
    ASSERT_TRUE(host->conflictResolver);
    ASSERT_NO_FATAL_FAILURE(choose(Row::ChooseLocation));
    SelectLocationCellView& chooser = *resolver().selectLocationCell();
    struct Case {
        const char* title;
        bool selectable;
    };
    // "Drafts" comes last on purpose: its selection is still in place after the loop, and the
    // click on Select below acts on it. A case added after it would change what that click tests.
    for (const Case& c : {Case{"Published", false}, Case{"Plan.docx", false}, Case{"Drafts", true}}) {
        const QModelIndex row = chooserRow(c.title);
        ASSERT_TRUE(row.isValid()) << c.title;
        chooser.outlineView()->clearSelection();
        chooser.outlineView()->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        EXPECT_EQ(static_cast<bool>(chooser.selectedLocation()), c.selectable) << c.title;
        EXPECT_EQ(chooser.selectButton()->isEnabled(), c.selectable) << c.title;
    }
    const std::size_t retries = controller->count("setNeedsRetry(false)");
    chooser.selectButton()->click();
    EXPECT_EQ(host->sheetEnds, std::vector<int>{0});
    EXPECT_EQ(controller->syncBlocked.load(), 0);
    EXPECT_EQ(controller->count("setNeedsRetry(false)"), retries + 1);
    EXPECT_TRUE(queue->getUploadItems().back()->isSetAside());
    // An item set aside does not hold up the run, which ends as done although the item is still
    // queued.
    ASSERT_TRUE(runUploads("uploadsDone"));
}

// A move the core cannot make (the failed upload's local node is gone) is
// logged and set aside: nothing escapes, the completion runs once and the
// blocker goes.
TEST_F(UploadConflictDialogsTest, AMoveThatThrowsIsLoggedAndSetAside)
{
    // The chosen folder is one the core knows, so the missing local node is the sole reason for
    // the move to fail; unlike the next test, this one does not call knowLocalDocument.
    ASSERT_NO_FATAL_FAILURE(offerSharedFolder());

    const auto refused = refusedUpload(641, "Gone.txt", UploadModel::Refusal{true, false, "Taken"});
    ASSERT_TRUE(refused);
    int completions = 0;
    // Made again here because the refusal from the bus carries its own completion, which the test
    // could not count.
    const auto event = eventLike(refused, [&] { ++completions; });
    host->onUploadFailed(event);
    ASSERT_TRUE(host->conflictResolver);
    ASSERT_NO_FATAL_FAILURE(choose(Row::ChooseLocation));
    ASSERT_NO_FATAL_FAILURE(selectShared());

    // Capture starts right before the click, so a message found on the channel comes from the move
    // and not from opening the sheet.
    CoreLogCapture log;
    resolver().selectLocationCell()->selectButton()->click();
    EXPECT_FALSE(log.onChannel("ConflictResolverWindowController").empty());
    EXPECT_EQ(host->sheetEnds, std::vector<int>{0});
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(controller->syncBlocked.load(), 0);
}

// A move to a writable folder the core knows: the sheet ends as a choice
// made, and the next run sends the document as a new upload into that folder.
TEST_F(UploadConflictDialogsTest, AMoveSendsTheDocumentAsNewIntoTheChosenFolder)
{
    ASSERT_NO_FATAL_FAILURE(offerSharedFolder());

    const auto refused = refusedUpload(642, "Moved.txt", UploadModel::Refusal{true, false, "Taken"});
    ASSERT_TRUE(refused);
    // Lets the core find the local node, which the move needs; the silent log below shows that
    // nothing was thrown on the way.
    knowLocalDocument();
    host->onUploadFailed(refused);
    ASSERT_TRUE(host->conflictResolver);
    ASSERT_NO_FATAL_FAILURE(choose(Row::ChooseLocation));
    ASSERT_NO_FATAL_FAILURE(selectShared());

    CoreLogCapture log;
    resolver().selectLocationCell()->selectButton()->click();
    EXPECT_TRUE(log.onChannel("ConflictResolverWindowController").empty());
    EXPECT_EQ(host->sheetEnds, std::vector<int>{1});
    EXPECT_EQ(controller->syncBlocked.load(), 0);
    // The double's queue loses the item, and a fresh one appears in the session's store.
    EXPECT_TRUE(queue->getUploadItems().empty());

    // The upload is queued afresh, bound for the folder, in the store of the
    // application's server: the logged-in session's (in the program the
    // application's store is that one, here the refusal came from a double).
    const boost::shared_ptr<DataStore> sessionStore = session->getDataStore();
    const NodeIDPtr shared = NodeID::makeChannelNodeID(88);
    const NodeIDPtr local = localDocument->getIDPtr();
    // The pointers are tested before they are followed, because an item may lack any of these
    // identities. The missing server identity is the mark of a new document: with one, the upload
    // would be an edit of that document.
    ASSERT_TRUE(waitUntil([&] {
        const auto items = sessionStore->getUploadQueue()->getUploadItems();
        return items.size() == 1 && items[0]->getClientSideNodeID() && *items[0]->getClientSideNodeID() == *local
               && items[0]->getParentNodeID() && *items[0]->getParentNodeID() == *shared
               && !items[0]->getServerSideNodeID();
    }));
    // The refused attempt may already be among the posts, so the check is for one more and not for
    // a total.
    const std::size_t before = uploadPosts().size();
    // The session's store is named here because the moved item waits in its queue; the default
    // would run the double's queue, which is empty by now.
    ASSERT_TRUE(runUploads("uploadsDone", sessionStore));
    const auto up = uploadPosts();
    ASSERT_EQ(up.size(), before + 1);
    const auto info = nlohmann::json::parse(up.back().fileInfo);
    // A null nodeId makes the server create a document, while the parent's identity 88 is the
    // "Shared" folder.
    EXPECT_TRUE(info.at("nodeId").is_null());
    EXPECT_EQ(info.at("parentNodeId").at("id"), 88);
    EXPECT_EQ(up.back().fileData, "my words");
    const auto documents = uploads.documents();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0].parent, 88);
    EXPECT_EQ(documents[0].name, "Moved.txt");
    // The journal holds a single creation, so the refused attempt left nothing behind on the
    // server.
    EXPECT_EQ(uploads.journal(), std::vector<std::string>{"create " + std::to_string(documents[0].id)});
}

// The form places its controls from the container's bottom edge up, as the
// questions come, and OK hands the answers to the next upload.
TEST_F(UploadConflictDialogsTest, TheFormAsksInOrderAndOkSendsTheAnswers)
{
    uploads.askForUserInput(true);
    // The order given here is the order in which the controls and the answers are expected back.
    uploads.askForFields({"LEAVE_CHECKED_OUT", "LOG_MESSAGE"});
    host->onUploadFailed(refusedUpload(650, "Totals.txt", std::nullopt));
    ASSERT_TRUE(host->moreInfoRequiredController);
    MoreInfoRequiredController& form = *host->moreInfoRequiredController;
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowModality(), Qt::WindowModal);
    ASSERT_EQ(form.view()->height(), 480);
    ASSERT_EQ(form.controls().size(), 2u);
    auto* box = qobject_cast<QCheckBox*>(form.controls()[0]);
    auto* field = qobject_cast<QLineEdit*>(form.controls()[1]);
    ASSERT_TRUE(box && field);
    // In Qt's coordinates, which count down from the top, the box covers 15 to 65 and the text
    // field 105 to 155, so one question takes 90 pixels. The label beside the box starts 15 lower
    // than the box, at 30, while the label of the text field starts level with it.
    EXPECT_EQ(box->geometry(), QRect(200, 15, 300, 50));
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(field->geometry(), QRect(200, 105, 300, 50));
    std::vector<int> labelTops;
    for (QLabel* label : form.view()->findChildren<QLabel*>()) {
        labelTops.push_back(label->geometry().y());
        // The labels carry the server's words, so they must not be read as rich text or offer
        // links.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->textInteractionFlags(), Qt::NoTextInteraction);
    }
    EXPECT_EQ(labelTops, (std::vector<int>{30, 105}));

    QTest::keyClicks(field, "Fixed totals");
    box->setChecked(false);
    form.okButton()->click();
    // The form ends with 0 after OK as well as after Cancel, unlike the resolver, where 1 stands
    // for a decision. The answers in the next upload are what tells the two apart.
    EXPECT_EQ(host->sheetEnds, std::vector<int>{0});
    EXPECT_EQ(controller->syncBlocked.load(), 0);
    // The server has to stop asking, or the next run would be refused for input again and not end
    // as done.
    uploads.askForUserInput(false);
    ASSERT_TRUE(runUploads("uploadsDone"));
    const auto up = uploadPosts();
    // One post in all: the attempt that was answered with questions is not among the uploads.
    ASSERT_EQ(up.size(), 1u);
    const auto answers = nlohmann::json::parse(up[0].fileInfo).at("userResponses");
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0]["fieldClass"], "LEAVE_CHECKED_OUT");
    EXPECT_EQ(answers[0]["booleanValue"], false);
    EXPECT_EQ(answers[1]["fieldClass"], "LOG_MESSAGE");
    EXPECT_EQ(answers[1]["stringValue"], "Fixed totals");
}

// A question of a kind the form does not know shows its label only; the
// log message after it still reads its own field.
TEST_F(UploadConflictDialogsTest, AnUnknownQuestionIsALabelOnly)
{
    uploads.askForUserInput(true);
    uploads.askForFields({"SOMETHING_NEW", "LOG_MESSAGE"});
    host->onUploadFailed(refusedUpload(651, "Odd.txt", std::nullopt));
    ASSERT_TRUE(host->moreInfoRequiredController);
    MoreInfoRequiredController& form = *host->moreInfoRequiredController;
    // Two questions but one control, so a control's index is not its question's index:
    // controls()[0] belongs to questions[1]. Reading the answers by a shared index would put the
    // log message into the wrong question.
    ASSERT_EQ(form.controls().size(), 1u);
    EXPECT_EQ(form.view()->findChildren<QLabel*>().size(), 2);
    auto* field = qobject_cast<QLineEdit*>(form.controls()[0]);
    ASSERT_TRUE(field);
    field->setText(QStringLiteral("Read from its own field"));
    // Copies what the controls hold into the response, so the questions can be read without ending
    // the form.
    form.updateModel();
    const auto questions = form.response()->getRequiredFields();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[1]->getTextValue(), "Read from its own field");
    form.cancelOperation();
}

// Cancel decides at once: the item is set aside (the next run sends nothing
// for it), the blocker goes, the completion runs once.
TEST_F(UploadConflictDialogsTest, TheFormsCancelSetsTheItemAside)
{
    uploads.askForUserInput(true);
    const auto refused = refusedUpload(652, "Later.txt", std::nullopt);
    ASSERT_TRUE(refused);
    int completions = 0;
    // Replaces the event from the bus by one whose completion the test can count; the single
    // blocker checked below is the new event's.
    const auto event = eventLike(refused, [&] { ++completions; });
    host->onUploadFailed(event);
    ASSERT_TRUE(host->moreInfoRequiredController);
    EXPECT_EQ(controller->syncBlocked.load(), 1);
    host->moreInfoRequiredController->cancelButton()->click();
    EXPECT_EQ(host->sheetEnds, std::vector<int>{0});
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(controller->syncBlocked.load(), 0);
    EXPECT_TRUE(queue->getUploadItems().back()->isSetAside());
    const std::size_t posts = uploads.posts().size();
    ASSERT_TRUE(runUploads("uploadsDone"));
    EXPECT_EQ(uploads.posts().size(), posts);
    // Replacing the form later changes nothing more.
    host->moreInfoRequiredController.reset();
    EXPECT_EQ(completions, 1);
}

namespace {

// XvfbFirst stands first among the bases so that it is built before the fixture and destroyed
// after it; the display is there for as long as the fixture has windows.
class UploadConflictDialogsOnX11 : protected XvfbFirst, public UploadConflictDialogsTest {
protected:
    void makeApplication() override
    {
        // A server that did not start ends the setup through the HasFatalFailure check in SetUp,
        // before Qt is asked to connect to it.
        ASSERT_TRUE(xvfb.running());
        qtApplicationOn("xcb");
    }
};

} // namespace

// The sheets as a person sees them: the choices, the chooser and the form.
TEST_F(UploadConflictDialogsOnX11, TheSheetsInARealWindow)
{
    useScriptedLibraries();
    // The host's window has to be on the screen before its sheets are opened over it.
    ASSERT_TRUE(pumpQtUntilExposed(host->window));
    host->onUploadFailed(refusedUpload(660, "Quarterly report.txt",
                                       UploadModel::Refusal{true, false, "A newer version of this document is on the server."}));
    ASSERT_TRUE(host->conflictResolver);
    ASSERT_TRUE(pumpQtUntilExposed(resolver()));
    // Lets pending layout and paint events run, so the picture shows the finished sheet.
    QApplication::processEvents();
    EXPECT_FALSE(grabTestPng(resolver(), "conflict-resolver-choices").empty());
    ASSERT_NO_FATAL_FAILURE(choose(Row::ChooseLocation));
    // The first call expands the library and proves that the row is there; the index is looked up
    // again for the selection.
    ASSERT_TRUE(chooserRow("Drafts").isValid());
    resolver().selectLocationCell()->outlineView()->setCurrentIndex(chooserRow("Drafts"));
    QApplication::processEvents();
    EXPECT_FALSE(grabTestPng(resolver(), "conflict-resolver-chooser").empty());
    // Leaves the chooser and then the resolver, so the conflict is finished before the second
    // refusal opens the form.
    resolver().selectLocationCell()->cancelButton()->click();
    resolver().closeDialog(0);

    uploads.askForUserInput(true);
    uploads.askForFields({"LEAVE_CHECKED_OUT", "SUBMIT_AS_MAJOR", "LOG_MESSAGE"});
    host->onUploadFailed(refusedUpload(661, "Budget.txt", std::nullopt));
    ASSERT_TRUE(host->moreInfoRequiredController);
    ASSERT_TRUE(pumpQtUntilExposed(*host->moreInfoRequiredController));
    QApplication::processEvents();
    // The pictures are made for a person to look at; the test itself asks just that they are not
    // empty.
    EXPECT_FALSE(grabTestPng(*host->moreInfoRequiredController, "more-info-required").empty());
    host->moreInfoRequiredController->cancelOperation();
}
