// Saving, submitting, deleting and removing form data end to end, and the
// replacement of local copies once their synced copy is indexed: a real
// login, the encrypted store, the real Lucene++ index, the real upload queue
// sending to the loopback server, the server's perform-action endpoint and
// the event bus, with the main run loop as the UI thread. A test that syncs
// gets the real sync controller over the server's change list and files.

#include "Keldar/Data/ContentTypes.h"
#include "Keldar/Data/LocalDataStoreImpl.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/NodeActionMakers.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeSource/FormEvents.h"
#include "Keldar/Data/NodeSource/FormMetadata.h"
#include "Keldar/Data/SyncControllerImpl.h"
#include "Keldar/Data/SyncEvents.h"
#include "Keldar/Data/UploadQueue.h"
#include "Keldar/Data/UploadQueueItem.h"
#include "Keldar/Data/UploadSyncManager.h"
#include "Keldar/Generated/ServerModel/NodeDTO.h"
#include "Keldar/InstallID.h"
#include "Keldar/Security/InputStream.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/Workflow/ConfirmSync.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/FormsSourceLoopbackTest.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/HasEventHandlers.h"
#include "Ostrum/StringUtil.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Core/SettledSubscriptions.h"
#include "TestSupport/Loopback/FileDownloadModel.h"
#include "TestSupport/Loopback/ServerActionModel.h"
#include "TestSupport/Loopback/SyncAckModel.h"
#include "TestSupport/Loopback/SyncListModel.h"
#include "TestSupport/Loopback/UploadModel.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <boost/optional.hpp>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using namespace VelmorTest;
namespace fs = boost::filesystem;

namespace {

// Reading with the BinaryData key type means a match with the saved text also shows which key type
// the file was written under. readFile on the same path gives the raw bytes, which the first test
// expects to differ from the text.
std::string savingDecrypted(const fs::path& path)
{
    return LocalStorage().openRead(path, Zyr::Crypto::KeyType::BinaryData)->readToString();
}

// What reaches the event bus and the children-invalidated signal.
class FormsSavingEvents : public HasEventHandlers {
public:
    // Both IDs are kept as text, so a test compares them with toString(). When a synced copy
    // arrives they name two different nodes; for a deleted node or an aborted upload they are the
    // same one.
    struct Replaced {
        std::string formID;
        std::string syncedID;
        bool onMainThread = false;
    };

    FormsSavingEvents()
    {
        // The thread that builds the fixture counts as the main thread, since the same thread
        // later pumps the main run loop. It is captured by value because the handler may run on
        // another thread.
        const std::thread::id mainThread = std::this_thread::get_id();
        EventBus::sharedInstance().subscribe(
            [this, mainThread](const EventPtr& event) {
                const auto replaced = boost::dynamic_pointer_cast<FormEvents::FormLocalNodeReplacedEvent>(event);
                // Events may arrive on worker threads while the test thread polls, so each handler
                // that appends to a list takes the lock first.
                std::lock_guard<std::mutex> lock(mutex_);
                replaced_.push_back({replaced->getFormID()->toString(), replaced->getSyncedID()->toString(),
                                     std::this_thread::get_id() == mainThread});
            },
            nextHandlerId(), typeid(FormEvents::FormLocalNodeReplacedEvent));
        EventBus::sharedInstance().subscribe(
            [this](const EventPtr& event) {
                std::lock_guard<std::mutex> lock(mutex_);
                // The event object itself is kept, not a summary, because a test has to answer it
                // later, for example with tryLater().
                failures_.push_back(boost::static_pointer_cast<AppEvents::UploadFailed>(event));
            },
            nextHandlerId(), typeid(AppEvents::UploadFailed));
        EventBus::sharedInstance().subscribe(
            [this](const EventPtr& event) {
                const NodeIDPtr id = boost::static_pointer_cast<NodeEvents::NodeEvent>(event)->getID();
                std::lock_guard<std::mutex> lock(mutex_);
                deleted_.push_back(id ? id->toString() : "null");
            },
            nextHandlerId(), typeid(NodeEvents::NodeDeleted));
        // The workflow's stand-in: accepts every sync run.
        EventBus::sharedInstance().subscribe(
            [](const EventPtr& event) { boost::static_pointer_cast<ConfirmSync>(event)->accept(); }, nextHandlerId(),
            typeid(ConfirmSync));
        // Counts finished sync runs. FormsSavingTest::sync() compares this number before and after
        // its request, so the handler must stay a plain count and not be reset between runs.
        EventBus::sharedInstance().subscribe([this](const EventPtr&) { ++syncsDone_; }, nextHandlerId(),
                                             typeid(SyncEvents::BinaryDataDone));
        // The signal is separate from the event bus and returns its own connection, which the
        // destructor has to disconnect itself. unsubscribeAndSettle is only given the bus
        // handlers' owner.
        invalidations_ = Node::nodeInvalidatedChildren.connect([this](const NodeIDPtr& id) {
            std::lock_guard<std::mutex> lock(mutex_);
            invalidated_.push_back(id ? id->toString() : "null");
        });
    }
    ~FormsSavingEvents()
    {
        // The handlers capture this and write to the lists, so both sources are cut off in the
        // destructor body, before the mutex and the lists are destroyed.
        invalidations_.disconnect();
        VelmorTest::unsubscribeAndSettle(*this);
    }

    // Returns a copy made under the lock, so the caller can index into it while further events
    // arrive. Two calls can give different sizes, so a test that checks several fields takes one
    // copy first.
    std::vector<Replaced> replaced() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return replaced_;
    }
    // Gives the total since the fixture was built. Fetching libraries, syncing and saving can all
    // add to it, so tests note the count just before a step and check the difference.
    std::size_t invalidations(const NodeIDPtr& id) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<std::size_t>(std::count(invalidated_.begin(), invalidated_.end(), id->toString()));
    }
    // Hands over the oldest failure and forgets it, so the caller holds the reference from then
    // on. It returns null when none has arrived, which lets a wait loop call it repeatedly until
    // it yields something.
    boost::shared_ptr<AppEvents::UploadFailed> takeFailure()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failures_.empty()) {
            return {};
        }
        const auto failure = failures_.front();
        failures_.erase(failures_.begin());
        return failure;
    }
    bool deleted(const NodeIDPtr& id) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::find(deleted_.begin(), deleted_.end(), id->toString()) != deleted_.end();
    }
    // Drops the recorder's references to failures that no test took. The fixture's destructor
    // calls this before it shuts the local store down, so these events are let go while the stores
    // are still in place.
    void clearFailures()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failures_.clear();
    }
    int syncsDone() const { return syncsDone_.load(); }

private:
    // Guards the four lists below. It is mutable so that the const readers can lock it too. The
    // sync counter is atomic and needs no lock.
    mutable std::mutex mutex_;
    std::vector<Replaced> replaced_;
    std::vector<std::string> invalidated_;
    std::vector<std::string> deleted_;
    std::vector<boost::shared_ptr<AppEvents::UploadFailed>> failures_;
    boost::signals2::connection invalidations_;
    std::atomic<int> syncsDone_{0};
};

// Tests call startWithLibrary first, make instances with newInstance, and then save, submit or
// delete through source. Uploads run in one of two ways: runUploads drives only the upload phase
// and reports to the recorder phase, while useRealSyncs followed by sync() runs the real
// controller against the server models. Most outcomes arrive asynchronously, so tests wait on
// events or log lines and drain the queues before they check that something did not happen.
class FormsSavingTest : public FormsSourceLoopbackTest {
protected:
    // The local store that submits copy form data into lies in a scratch
    // folder, set before anything reads the data paths.
    FormsSavingTest()
    {
        // The value is copied into a string at once, because setenv may invalidate the pointer
        // that getenv returned. An unset variable leaves oldDataHome empty, and the destructor
        // then unsets it again instead of setting it to an empty text.
        if (const char* old = std::getenv("XDG_DATA_HOME")) {
            oldDataHome = old;
        }
        ::setenv("XDG_DATA_HOME", (dataHome.path() / "data").c_str(), 1);
    }
    ~FormsSavingTest() override
    {
        // A running sync still uses the stores and the server models, so it is given time to end
        // before they are taken down. Tests without the real controller get null here and skip the
        // wait.
        if (const auto controller = syncController()) {
            pumpMainLoopUntil([&] { return !controller->isSyncInProgress(); }, 60s);
        }
        // The order matters: first the leftover events are released, then the local store is shut
        // down, then the application lets go of it. Only after that does the data path change
        // back.
        events.clearFailures();
        if (localStore) {
            localStore->shutdown();
        }
        app.setLocalDataStore({});
        if (oldDataHome) {
            ::setenv("XDG_DATA_HOME", oldDataHome->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }

    // A form library 7 whose submissions go to the folder 88, the folder as
    // a sync indexed it, and the local store.
    void startWithLibrary()
    {
        installNodeActionMakers();
        // A fatal assertion inside a helper returns from that helper alone. The macro passes the
        // failure on, so that the setup stops here instead of using a store that was not made.
        // Tests wrap startWithLibrary in the same way.
        ASSERT_NO_FATAL_FAILURE(start());
        serveFormLibrary(7, {}, {{"formSubmissionFolderId", 88}});
        // Library 3 names the same folder as library 7 and differs in allowServerSubmit. A refused
        // submit to it therefore comes from that setting and not from a missing folder ID.
        serveFormLibrary(3, {}, {{"allowServerSubmit", false}, {"formSubmissionFolderId", 88}});
        // Both libraries must be served before this fetch, since it is what brings them from the
        // server into the source.
        ASSERT_NO_FATAL_FAILURE(fetchLibraries());
        const nlohmann::json folder{{"name", "Submissions"}, {"nodeType", "FOLDER"}, {"syncTime", 5}};
        // The folder is written straight into the index, so that tests which never run a sync have
        // it as well.
        store->getNodeIndex()->writeNode(
            boost::make_shared<Node>(*NodeID::makeChannelNodeID(88), JsonWrapper(folder.dump()), store->getServer()),
            NodeIndex::NoMetadataMerge(), true);
        localStore = boost::make_shared<LocalDataStoreImpl>();
        localStore->init();
        app.setLocalDataStore(localStore);
    }

    // Before startWithLibrary: the store gets the real sync controller, and
    // the server its change list (which answers node requests from then
    // on), acknowledgements and files.
    void useRealSyncs()
    {
        // SyncListModel is given a reference to the acknowledgement model, so acks has to exist
        // first and must not be replaced while nodes is alive.
        acks = std::make_unique<SyncAckModel>(server, model);
        nodes = std::make_unique<SyncListModel>(server, model, *acks, device);
        files = std::make_unique<FileDownloadModel>(server, model);
        // This only stores a maker, which runs when start() builds the data store; setting it
        // later would leave the store with the controller it already has. The fixture's scheduler
        // serves both as the controller's timer source and as its clock, so the two agree on the
        // time.
        syncControllerMaker = [this](const DataStorePtr& dataStore) -> boost::shared_ptr<SyncController> {
            return boost::make_shared<SyncControllerImpl>(dataStore, &scheduler,
                                                          [clock = &scheduler] { return clock->now(); });
        };
    }
    boost::shared_ptr<SyncControllerImpl> syncController() const
    {
        // Null both before the store exists and when the store has some other controller, such as
        // a recorder. Callers use that to tell whether the test runs real syncs.
        return store ? boost::dynamic_pointer_cast<SyncControllerImpl>(store->getSyncController())
                     : boost::shared_ptr<SyncControllerImpl>();
    }

    // Requests a sync of every phase and waits until it has ended.
    ::testing::AssertionResult sync()
    {
        const boost::shared_ptr<SyncControllerImpl> controller = syncController();
        if (!controller) {
            return ::testing::AssertionFailure() << "no sync controller";
        }
        // A run that is already under way is left to finish first. Otherwise its end could be
        // mistaken for the end of the run requested below.
        if (!pumpMainLoopUntil([&] { return controller->getState() == SyncState::NotSyncing; }, 60s)) {
            return ::testing::AssertionFailure() << "the controller never came to rest";
        }
        // Read only once the controller is at rest. With a count of 1 here, the wait below needs a
        // count of at least 2, which the requested run has to supply.
        const int before = events.syncsDone();
        controller->syncRequested(false);
        // Both conditions are needed. The state alone may still read NotSyncing before the
        // requested run begins, and the event alone may come while the controller is still
        // finishing.
        if (!pumpMainLoopUntil(
                [&] { return events.syncsDone() > before && controller->getState() == SyncState::NotSyncing; },
                120s)) {
            return ::testing::AssertionFailure() << "the sync did not end";
        }
        // Handlers may have put follow-up work on the named queues during the sync. Draining them
        // lets the caller check the index and the files directly.
        if (!drainNamedQueues(30s)) {
            return ::testing::AssertionFailure() << "the queues did not drain";
        }
        return ::testing::AssertionSuccess();
    }

    // A new instance of library 7 made on the device, with these metadata
    // values.
    NodeIDPtr newInstance(const std::string& state, const std::string& title = "",
                          const std::string& filename = "", boost::optional<std::string> uuid = boost::none,
                          std::int64_t libraryId = 7)
    {
        // The instance is made as a draft and then given its values through the metadata object
        // that the source hands out. Later saves and submits see these values, so no separate
        // store call is needed. A submitted instance is made the same way, with its state
        // overwritten.
        const NodeIDPtr id = source->makeNewDraftOrFindExisting(library(libraryId), true);
        const FormsSource::FormMetadataPtr metadata = source->getFormMetadata(id);
        metadata->setstate(state);
        metadata->settitle(title);
        // An empty filename leaves the metadata without one set here, so that the upload name has
        // to come from the uuid.
        if (!filename.empty()) {
            metadata->setfilename(filename);
        }
        // The uuid has three cases: none keeps what the source gave the instance, an empty text
        // removes it, and any other text replaces it. For example, std::string("9f0c") sets that
        // uuid and std::string("") leaves the instance without one.
        if (uuid) {
            if (uuid->empty()) {
                metadata->removeuuid();
            } else {
                metadata->setuuid(*uuid);
            }
        }
        return id;
    }

    fs::path backupOf(const NodeIDPtr& id) const
    {
        // The name joins a dash and the signed value. Instances made on the device have negative
        // values and so get two dashes: -777 gives FormInstance--777, while the synced 610 gives
        // FormInstance-610.
        return source->getIndexFolder() / ("FormInstance-" + std::to_string(id->getValue()));
    }

    NodeIDListPtr listing(std::int64_t libraryId, const std::string& state)
    {
        return source->listFormsInLibraryMatching(libraryId, state, {});
    }
    static bool lists(const NodeIDListPtr& ids, const NodeIDPtr& id)
    {
        // A null list counts as not holding the ID. The IDs are compared by value, since the list
        // holds its own pointers.
        return ids && std::any_of(ids->begin(), ids->end(), [&](const NodeIDPtr& each) { return *each == *id; });
    }

    // The synced copy of a form as a sync indexes it, in the folder 88.
    NodeIDPtr indexSyncedCopy(std::int64_t value, const std::string& uuid, const std::string& libraryId = "7")
    {
        // The value serves as the node's ID and, as text, as the id in its metadata. The uuid is
        // what ties this copy to a local one: the same uuid in the same library makes it a
        // candidate for replacing the local copy, while a different uuid leaves that copy alone.
        indexInstance(value,
                      {{"id", std::to_string(value)}, {"uuid", uuid}, {"formLibraryId", libraryId}, {"state", "submitted"}},
                      5, 88);
        return NodeID::makeFormInstanceNodeID(value);
    }

    // Runs the upload phase of a sync and waits for its outcome.
    ::testing::AssertionResult runUploads(const std::string& outcome)
    {
        // The recorder keeps the outcomes of earlier runs, so the wait looks for one more than
        // there were before the start.
        const std::size_t before = phase->count(outcome);
        // The manager is held by this local pointer until the outcome has been recorded or the
        // wait has run out.
        const auto manager = boost::make_shared<UploadSyncManager>(phase, store);
        manager->start();
        if (!pumpMainLoopUntil([&] { return phase->count(outcome) > before; }, 60s)) {
            ::testing::AssertionResult failure = ::testing::AssertionFailure();
            // On a timeout the message lists the phase calls and the posts that reached the
            // server. This shows whether the run ended in another outcome or never sent anything.
            failure << "no " << outcome << "; calls:";
            for (const std::string& call : phase->calls()) {
                failure << " " << call;
            }
            for (const UploadModel::Post& post : uploads.posts()) {
                failure << "; " << post.path << " " << post.fileInfo;
            }
            return failure;
        }
        return ::testing::AssertionSuccess();
    }

    // Declared first among these members and therefore destroyed last, so the folder is still
    // there while the local store and the models below are torn down.
    TempDir dataHome;
    boost::optional<std::string> oldDataHome;
    boost::shared_ptr<LocalDataStoreImpl> localStore;
    UploadModel uploads{server, model};
    ServerActionModel actions{server, model};
    // Built together with the fixture, before start() logs in, so that events from the setup are
    // recorded too.
    FormsSavingEvents events;
    // The user and the device part under which the server models keep this device's
    // acknowledgements. setSyncedNodes needs the same value, or the nodes would be booked to
    // another device.
    const SyncAckModel::Device device{"alice", InstallID::sharedInstance().getDevicePart()};
    // These three stay empty unless useRealSyncs was called. Being destroyed in reverse order,
    // nodes goes before the acks it refers to.
    std::unique_ptr<SyncAckModel> acks;
    std::unique_ptr<SyncListModel> nodes;
    std::unique_ptr<FileDownloadModel> files;
};

} // namespace

TEST_F(FormsSavingTest, ASavedDraftIsEncryptedFlaggedBackedUpIndexedAndListed)
{
    ASSERT_NO_FATAL_FAILURE(startWithLibrary());
    const NodeIDPtr draft = newInstance(FormsSource::DRAFT_STATE, "Site audit", "Site audit");
    const std::string text = "<form><field name=\"site\">North yard</field></form>";
    // Taken after the instance was made, so that the difference checked at the end belongs to the
    // save alone.
    const std::size_t invalidatedBefore = events.invalidations(library(7));
    CoreLogCapture log;
    source->saveInstanceData(library(7), draft, text);

    const fs::path data = source->getPathForInstanceData({}, draft);
    EXPECT_EQ(data, source->getDataFolder() / std::to_string(draft->getValue()));
    EXPECT_EQ(savingDecrypted(data), text);
    EXPECT_NE(readFile(data), text) << "kept encrypted";
    // The marker is an empty file: its presence is the whole message. It says that the data was
    // saved but not yet handed to the upload queue, and a completed submit removes it.
    const fs::path flag = data.string() + ".hasUnqueuedSave";
    ASSERT_TRUE(fs::is_regular_file(flag));
    EXPECT_EQ(fs::file_size(flag), 0u);
    // A finished save must leave no file ending in .saving in the data folder.
    for (fs::directory_iterator it(source->getDataFolder()), end; it != end; ++it) {
        EXPECT_FALSE(StringUtil::endsWith(it->path().string(), ".saving")) << "left behind: " << it->path();
    }

    const NodePtr node = source->getNode(*draft);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->getTitle(), "Site audit");
    EXPECT_EQ(node->getState(), "draft");
    EXPECT_EQ(node->getUploadFilename(), "Site audit.form");
    // The node keeps milliseconds, so the seconds from std::time are multiplied by 1000. The
    // tolerance of 60000 is one minute.
    EXPECT_NEAR(static_cast<double>(node->getBinaryLastModifiedTime()), std::time(nullptr) * 1000.0, 60000.0);
    const fs::path backup = backupOf(draft);
    EXPECT_EQ(backup.filename().string(), "FormInstance--" + std::to_string(-draft->getValue()));
    JsonWrapper stored;
    ASSERT_TRUE(stored.load(backup, Zyr::Crypto::KeyType::BinaryData));
    // Both sides are turned into text by JsonWrapper, so the comparison is about the content and
    // not about how the backup file was laid out.
    EXPECT_EQ(stored.toString(), JsonWrapper(node->writeNodeJson()->getRawObjectCopy()).toString());
    const auto warned = log.matching("Creating backup metadata file for node at: " + backup.string());
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_EQ(warned[0].level, "WARN");
    EXPECT_EQ(warned[0].channel, "FormsSource");

    // Indexed with its metadata: the Drafts submenu lists it.
    const FormLibraryInfo info = source->getFormLibraryInfo(*library(7));
    ASSERT_TRUE(info.draftsNode);
    EXPECT_TRUE(lists(source->listChildrenFor(info.draftsNode->getID()), draft));
    EXPECT_EQ(events.invalidations(library(7)), invalidatedBefore + 1);
}

TEST_F(FormsSavingTest, UploadNamesComeFromTheFilenameElseTheUuidElseAFreshUuid)
{
    ASSERT_NO_FATAL_FAILURE(startWithLibrary());
    struct Case {
        std::string filename;
        boost::optional<std::string> uuid;
        std::string expected; // empty: a fresh UUID
    };
    // The title is Named in every case and appears in no expected name, so a title never stands in
    // for a filename. Report.form shows that an existing extension is not doubled, and the last
    // case removes the uuid to force a fresh one.
    const Case cases[] = {
        {"Site audit", boost::none, "Site audit.form"},
        {"Report.form", boost::none, "Report.form"},
        {"", std::string("9f0c"), "9f0c.form"},
        {"", std::string(""), ""},
    };
    for (const Case& each : cases) {
        const NodeIDPtr id = newInstance(FormsSource::DRAFT_STATE, "Named", each.filename, each.uuid);
        source->saveInstanceData(library(7), id, "<form/>");
        const std::string name = source->getNode(*id)->getUploadFilename();
        if (each.expected.empty()) {
            // A UUID in text form has 36 characters and the extension .form has 5, so a fresh name
            // is 41 long. Its value cannot be predicted, so only the length and the ending are
            // checked.
            EXPECT_EQ(name.size(), 36u + 5u) << name;
            EXPECT_TRUE(StringUtil::endsWith(name, ".form")) << name;
        } else {
            EXPECT_EQ(name, each.expected);
        }
    }
}

TEST_F(FormsSavingTest, ASyncedInstanceGetsNoBackupAndAnEmptyTextChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(startWithLibrary());
    const NodeIDPtr synced = indexSyncedCopy(610, "u-610");
    // Indexing the copy sets off work of its own. It is drained before the count is taken, so that
    // the one invalidation checked below is the save's.
    ASSERT_TRUE(drainNamedQueues(30s));
    const std::size_t savedBefore = events.invalidations(library(7));
    source->saveInstanceData(library(7), synced, "<form>synced</form>");
    EXPECT_EQ(savingDecrypted(source->getPathForInstanceData({}, synced)), "<form>synced</form>");
    EXPECT_FALSE(fs::exists(backupOf(synced)));
    EXPECT_EQ(events.invalidations(library(7)), savedBefore + 1);

    const NodeIDPtr draft = newInstance(FormsSource::DRAFT_STATE, "Empty");
    const std::size_t before = events.invalidations(library(7));
    CoreLogCapture log;
    // An empty text is turned down before anything is touched: no data file, no marker, no backup
    // and no invalidation, just the one error line. The caller gets no exception.
    source->saveInstanceData(library(7), draft, "");
    const auto lines = log.matching("Tried to save empty data against a form instance. Aborting.");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "ERROR");
    EXPECT_FALSE(fs::exists(source->getPathForInstanceData({}, draft)));
    EXPECT_FALSE(source->hasUnqueuedSave(draft));
    EXPECT_FALSE(fs::exists(backupOf(draft)));
    EXPECT_EQ(events.invalidations(library(7)), before);
}

TEST_F(FormsSavingTest, ASubmitQueuesTheTextForTheFolderAndTheSyncedCopyReplacesTheLocalOne)
{
    useRealSyncs();
    ASSERT_NO_FATAL_FAILURE(startWithLibrary());
    const std::string uuid = "6a3c0e52-9d1b-4f7e-8a21-0c55f2b7d901";
    // The empty title is deliberate: the submit then supplies one that begins with "Submitted ",
    // which is checked below.
    const NodeIDPtr local = newInstance(FormsSource::SUBMITTED_STATE, "", "Site audit", uuid);
    const std::string text = "<form><field name=\"site\">Quay 4</field></form>";

    EXPECT_EQ(source->submitInstanceData(library(7), local, text), "Site audit.form");
    EXPECT_FALSE(source->hasUnqueuedSave(local)) << "cleared after the hand-over";
    const NodePtr node = source->getNode(*local);
    EXPECT_EQ(node->getTitle().rfind("Submitted ", 0), 0u) << node->getTitle();
    EXPECT_EQ(node->getContentType(), ContentTypes::application_vnd_velmorforms);
    ASSERT_TRUE(waitUntil([&] { return store->getUploadQueue()->getUploadItems().size() == 1; }));
    const auto item = store->getUploadQueue()->getUploadItems()[0];
    // The queue item has a data path of its own, so the text is read from there as well as through
    // the source.
    EXPECT_EQ(savingDecrypted(item->getEnqueuedDataPath()), text);
    ASSERT_TRUE(item->getParentNodeID());
    EXPECT_EQ(item->getParentNodeID()->getValue(), 88);
    EXPECT_EQ(item->getContentType(), ContentTypes::application_vnd_velmorforms);
    EXPECT_EQ(source->loadInstanceData(library(7), local), text);
    EXPECT_TRUE(lists(listing(7, FormsSource::SUBMITTED_STATE), local));
    EXPECT_TRUE(fs::exists(backupOf(local)));

    // The next sync sends it into the folder 88. Its libraries phase
    // invalidates every library, as each sync's does.
    const std::size_t beforeUpload = events.invalidations(library(7));
    ASSERT_TRUE(sync());
    // Measures how many invalidations of this library one sync causes by itself. If that is 1, the
    // second sync has to add 2: its own and the one from the replacement.
    const std::size_t bySync = events.invalidations(library(7)) - beforeUpload;
    const std::vector<UploadModel::Document> documents = uploads.documents();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0].parent, 88);
    EXPECT_EQ(documents[0].versions.back().bytes, text);
    EXPECT_TRUE(store->getUploadQueue()->getUploadItems().empty());
    // Sending the document is not enough to replace the local copy. That waits until the synced
    // copy has been indexed.
    EXPECT_TRUE(events.replaced().empty());

    // The server files the document as a form with the metadata it read
    // from it; the sync after that brings the synced copy with the same
    // uuid.
    SyncListModel::ServerNode filed;
    // The document keeps the ID that the upload gave it, and its hash and size are computed from
    // the same text that the file model serves, so the listing and the download agree.
    filed.id = documents[0].id;
    filed.name = documents[0].name;
    filed.contentType = ContentTypes::application_vnd_velmorforms;
    filed.latestFileHash = FileDownloadModel::sha1Hex(text);
    filed.size = static_cast<std::int64_t>(text.size());
    filed.channelParent = 88;
    filed.metadata = nlohmann::json{{"id", std::to_string(filed.id)},
                                    {"uuid", uuid},
                                    {"formLibraryId", "7"},
                                    {"state", "submitted"}}
                         .dump();
    files->setDocument(filed.id, text);
    nodes->putNode(filed);
    // A full acknowledgement resets the device's journal to these nodes.
    acks->setSyncedNodes(device, {filed.id});
    const std::size_t invalidatedBefore = events.invalidations(library(7));
    CoreLogCapture log;
    ASSERT_TRUE(sync());
    const NodeIDPtr synced = NodeID::makeFormInstanceNodeID(filed.id);
    ASSERT_TRUE(store->getNodeIndex()->getNodeFromIndex(*synced))
        << "node requests for it: " << nodes->nodeRequests()[filed.id];
    // The replacement event is delivered on the main thread, so the test has to pump the run loop;
    // merely waiting would block it. The lambda runs only when the assertion fails and then adds
    // the log lines of the source to the message.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return !events.replaced().empty(); }, 30s)) << [&] {
        std::string said;
        for (const CapturedCoreLine& line : log.onChannel("FormsSource")) {
            said += "\n" + line.level + " " + line.message;
        }
        return said;
    }();
    // Any second replacement would still be in the queues, so they are drained before the test
    // insists on exactly one.
    ASSERT_TRUE(drainNamedQueues(30s));
    const auto replaced = events.replaced();
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(replaced[0].formID, local->toString());
    EXPECT_EQ(replaced[0].syncedID, synced->toString());
    EXPECT_TRUE(replaced[0].onMainThread);
    EXPECT_EQ(events.invalidations(library(7)), invalidatedBefore + bySync + 1) << "the replacement's once";
    EXPECT_FALSE(store->getNodeIndex()->getNodeFromIndex(*local));
    const NodeIDListPtr submitted = listing(7, FormsSource::SUBMITTED_STATE);
    EXPECT_FALSE(lists(submitted, local));
    EXPECT_TRUE(lists(submitted, synced));
    EXPECT_FALSE(fs::exists(backupOf(local)));
    EXPECT_TRUE(fs::exists(source->getPathForInstanceData({}, local))) << "the data file stays";
    EXPECT_EQ(source->loadInstanceData(library(7), synced), text) << "the synced copy's data came down";
}

TEST_F(FormsSavingTest, ALibraryWithoutServerSubmitRefusesBeforeSavingAndAnEmptySubmitQueuesNothing)
{
    ASSERT_NO_FATAL_FAILURE(startWithLibrary());
    const NodeIDPtr refused = newInstance(FormsSource::SUBMITTED_STATE, "Refused", "", boost::none, 3);
    try {
        source->submitInstanceData(library(3), refused, "<form>kept by the host</form>");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
                     "Unexpected null upload folder - we shouldn't be trying to upload to this form library.");
    }
    // The refusal comes before the save, so no trace of the text is left on the device: no data
    // file, no marker and no backup.
    EXPECT_FALSE(fs::exists(source->getPathForInstanceData({}, refused)));
    EXPECT_FALSE(source->hasUnqueuedSave(refused));
    EXPECT_FALSE(fs::exists(backupOf(refused)));
    // The source's lock went with the error.
    const boost::shared_ptr<CountingFormsSource> held = source;
    const NodeIDPtr other = newInstance(FormsSource::DRAFT_STATE, "Other");
    // The save runs on a second thread because a recursive lock would let the first thread in
    // again even if it were still held. The lambda holds its own reference to the source.
    std::future<void> save = std::async(std::launch::async, [held, other] {
        held->saveInstanceData(library(7), other, "<form>other thread</form>");
    });
    ASSERT_EQ(save.wait_for(30s), std::future_status::ready);
    // Rethrows whatever the save threw on the other thread, so that an error there fails the test.
    save.get();
    EXPECT_EQ(source->loadInstanceData({}, other), "<form>other thread</form>");

    const NodeIDPtr empty = newInstance(FormsSource::SUBMITTED_STATE, "Empty");
    CoreLogCapture log;
    // The empty name tells the caller that nothing was submitted. The node must also stay
    // unmarked, with neither a pending sync nor a destination, since either would make it look
    // like an upload.
    EXPECT_EQ(source->submitInstanceData(library(7), empty, ""), "");
    EXPECT_EQ(log.matching("Tried to save empty data against a form instance. Aborting.").size(), 1u);
    EXPECT_FALSE(source->getNode(*empty)->needsSync());
    EXPECT_FALSE(source->getNode(*empty)->getUploadDestination());
    EXPECT_FALSE(fs::exists(source->getPathForInstanceData({}, empty)));
    ASSERT_TRUE(drainNamedQueues(30s));
    EXPECT_TRUE(store->getUploadQueue()->getUploadItems().empty());
}

TEST_F(FormsSavingTest, ARefusedUploadLeftForLaterKeepsTheItemTheFileAndTheListing)
{
    ASSERT_NO_FATAL_FAILURE(startWithLibrary());
    const NodeIDPtr local = newInstance(FormsSource::SUBMITTED_STATE, "Refused upload", "Refused upload");
    const std::string text = "<form>refused</form>";
    ASSERT_EQ(source->submitInstanceData(library(7), local, text), "Refused upload.form");
    ASSERT_TRUE(waitUntil([&] { return store->getUploadQueue()->getUploadItems().size() == 1; }));

    uploads.askForUserInput(true); // answers "success": false
    ASSERT_TRUE(runUploads("uploadsFailed"));
    boost::shared_ptr<AppEvents::UploadFailed> failure;
    // The predicate assigns as it polls: each call takes a failure if there is one, and the wait
    // ends as soon as the pointer is set.
    ASSERT_TRUE(waitUntil([&] { return static_cast<bool>(failure = events.takeFailure()); }));
    // Answers the failure as a user who postpones the upload. The reference is then dropped, and
    // the queues are drained so that the effects of the answer are complete before the checks.
    failure->tryLater();
    failure.reset();
    ASSERT_TRUE(drainNamedQueues(30s));

    EXPECT_EQ(store->getUploadQueue()->getUploadItems().size(), 1u);
    EXPECT_EQ(savingDecrypted(source->getPathForInstanceData({}, local)), text);
    EXPECT_TRUE(lists(listing(7, FormsSource::SUBMITTED_STATE), local));
    EXPECT_EQ(source->loadInstanceData(library(7), local), text);
    EXPECT_TRUE(events.replaced().empty());
}

TEST_F(FormsSavingTest, ASyncedInstanceIsRemovedLocallyOnlyOnceTheServerDeletedIt)
{
    ASSERT_NO_FATAL_FAILURE(startWithLibrary());
    const NodeIDPtr synced = indexSyncedCopy(620, "u-620");
    actions.addFolder(88, "Submissions", 0);
    actions.addDocument(620, "Form 620", 88);
    // The indexed metadata has no filename, so the upload name falls back to the uuid.
    ASSERT_EQ(source->submitInstanceData(library(7), synced, "<form>edited 620</form>"), "u-620.form");
    const boost::shared_ptr<UploadQueue> queue = store->getUploadQueue();
    ASSERT_TRUE(waitUntil([&] { return queue->getUploadItems().size() == 1; }));
    // A backup as a restore would find it.
    const fs::path backup = backupOf(synced);
    // The save makes no backup for a synced instance, so one is written by hand. Its content is
    // plain text, which is enough because the delete only has to move the file.
    writeFile(backup, "backup of 620");
    const fs::path data = source->getPathForInstanceData({}, synced);

    // The scripted refusal answers the first delete; the second one below goes through. Between
    // the two, the queue item, both files, the index entry and the server's document must all
    // still be there.
    actions.scriptRefusal("AccessDenied", "Not yours");
    {
        CoreLogCapture log;
        source->deleteSyncedFormInstance(library(7), synced);
        ASSERT_TRUE(waitUntil([&] { return !log.matching("The server did not delete form instance").empty(); }));
        const auto warned = log.matching("The server did not delete form instance");
        EXPECT_EQ(warned[0].level, "WARN");
        EXPECT_EQ(warned[0].channel, "FormsSource");
    }
    EXPECT_EQ(queue->getUploadItems().size(), 1u);
    EXPECT_TRUE(fs::exists(data));
    EXPECT_TRUE(fs::exists(backup));
    EXPECT_TRUE(store->getNodeIndex()->getNodeFromIndex(*synced));
    EXPECT_TRUE(actions.has(620));

    source->deleteSyncedFormInstance(library(7), synced);
    // Removal follows the server's answer, so the test waits for the node to leave the index and
    // only then looks at the queue and the files.
    ASSERT_TRUE(waitUntil([&] { return !store->getNodeIndex()->getNodeFromIndex(*synced); }));
    EXPECT_FALSE(actions.has(620));
    EXPECT_TRUE(queue->getUploadItems().empty());
    EXPECT_FALSE(fs::exists(data));
    EXPECT_FALSE(fs::exists(backup));
    const std::time_t now = std::time(nullptr);
    for (const fs::path& archived : {source->getArchiveFolder() / data.filename(),
                                     source->getArchiveFolder() / backup.filename()}) {
        ASSERT_TRUE(fs::exists(archived)) << archived;
        EXPECT_LE(std::abs(std::difftime(now, fs::last_write_time(archived))), 5.0) << archived;
    }
    // Deleting moves the data file to the archive under the same name. It stays encrypted there
    // and can still be read with the same key type.
    EXPECT_EQ(savingDecrypted(source->getArchiveFolder() / data.filename()), "<form>edited 620</form>");
}

TEST_F(FormsSavingTest, ADeleteOfAnInstanceWithoutANodeRemovesItsFilesAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(startWithLibrary());
    const NodeIDPtr unknown = NodeID::makeFormInstanceNodeID(-4242);
    const fs::path data = source->getPathForInstanceData({}, unknown);
    // The file is written directly instead of through saveInstanceData, so there is data on disk
    // but no node for it.
    LocalStorage().openWriteWithTruncate(Zyr::Crypto::KeyType::BinaryData, data,
                                         FormsSourceImpl::instanceDataWriter("<form>orphan</form>"));
    source->deleteSyncedFormInstance(library(7), unknown);
    // Checked without waiting, unlike the delete of a synced instance: with no node, the files are
    // archived before the call returns.
    EXPECT_FALSE(fs::exists(data));
    EXPECT_TRUE(fs::exists(source->getArchiveFolder() / data.filename()));
}

TEST_F(FormsSavingTest, RemovingADraftLeavesTheSubmissionOfTheSameFormAndForgetsTheDraft)
{
    ASSERT_NO_FATAL_FAILURE(startWithLibrary());
    const std::string uuid = "0d6f2f1e-3c1a-4a55-9a44-7b1e5c0f2a11";
    const NodeIDPtr draft = newInstance(FormsSource::DRAFT_STATE, "Draft", "", uuid);
    // The draft and the submission share a uuid on purpose. Removing the draft must go by its node
    // ID, or the submission of the same form would disappear with it.
    const NodeIDPtr submission = newInstance(FormsSource::SUBMITTED_STATE, "Submission", "", uuid);
    source->saveInstanceData(library(7), draft, "<form>draft</form>");
    ASSERT_EQ(source->submitInstanceData(library(7), submission, "<form>sent</form>"), uuid + ".form");
    ASSERT_TRUE(drainNamedQueues(30s));

    source->removeInstanceData(library(7), draft);
    // The index's deletion event comes back to the source on the worker pool.
    ASSERT_TRUE(waitUntil([&] { return events.deleted(draft); }));
    ASSERT_TRUE(drainNamedQueues(30s));

    EXPECT_TRUE(lists(listing(7, FormsSource::SUBMITTED_STATE), submission));
    EXPECT_TRUE(store->getNodeIndex()->getNodeFromIndex(*submission));
    EXPECT_TRUE(events.replaced().empty());
    // The node, the metadata and the ID lookup are checked separately, because an entry left in
    // any one of them would bring the removed draft back.
    EXPECT_FALSE(source->getNode(*draft));
    EXPECT_FALSE(source->getFormMetadata(draft));
    EXPECT_FALSE(source->getFormInstanceNodeIdIfPresent(draft->getValue()));
    EXPECT_FALSE(lists(listing(7, FormsSource::DRAFT_STATE), draft));
    EXPECT_EQ(savingDecrypted(source->getArchiveFolder() / std::to_string(draft->getValue())), "<form>draft</form>");
    EXPECT_TRUE(fs::exists(source->getArchiveFolder() / backupOf(draft).filename()));
}

TEST_F(FormsSavingTest, ALocalCopySavedAgainAfterItsSubmissionOutlivesTheSyncedCopy)
{
    ASSERT_NO_FATAL_FAILURE(startWithLibrary());
    const std::string uuid = "5e0b8a4c-2f3d-4c6e-9b7a-1d2e3f4a5b6c";
    const NodeIDPtr local = newInstance(FormsSource::SUBMITTED_STATE, "Again", "", uuid);
    ASSERT_EQ(source->submitInstanceData(library(7), local, "<form>first</form>"), uuid + ".form");
    // The submit cleared the marker and this save sets it again. That marker is what later tells
    // the source that the local copy holds text which the server never received.
    source->saveInstanceData(library(7), local, "<form>second</form>");
    ASSERT_TRUE(source->hasUnqueuedSave(local));

    CoreLogCapture log;
    indexSyncedCopy(631, uuid);
    // The warning shows that the synced copy was compared with the local one and turned down.
    // Without waiting for it, the checks that nothing was replaced could pass before the
    // comparison had run.
    ASSERT_TRUE(waitUntil([&] { return !log.matching("it was saved again after its submission").empty(); }));
    ASSERT_TRUE(drainNamedQueues(30s));
    const auto warned = log.matching("it was saved again after its submission");
    EXPECT_EQ(warned[0].level, "WARN");
    EXPECT_NE(warned[0].message.find(local->toString()), std::string::npos);
    EXPECT_TRUE(events.replaced().empty());
    EXPECT_TRUE(lists(listing(7, FormsSource::SUBMITTED_STATE), local));
    EXPECT_TRUE(fs::exists(backupOf(local)));
    EXPECT_EQ(source->loadInstanceData(library(7), local), "<form>second</form>");
}

TEST_F(FormsSavingTest, PropertyUpdatesOfLocalCopiesAndOtherNodesChangeNoCache)
{
    ASSERT_NO_FATAL_FAILURE(startWithLibrary());
    const std::string uuid = "a1b2c3d4-0000-4000-8000-00000000aaaa";
    const NodeIDPtr local = newInstance(FormsSource::SUBMITTED_STATE, "Local", "", uuid);
    ASSERT_EQ(source->submitInstanceData(library(7), local, "<form/>"), uuid + ".form");
    const NodeIDPtr synced = indexSyncedCopy(640, "another-form");
    ASSERT_TRUE(drainNamedQueues(30s));
    const FormsSource::FormMetadataPtr localMetadata = source->getFormMetadata(local);
    const FormsSource::FormMetadataPtr syncedMetadata = source->getFormMetadata(synced);
    ASSERT_TRUE(localMetadata && syncedMetadata);

    CoreLogCapture log;
    for (const NodeIDPtr& id : {local, NodeID::makeChannelNodeID(88)}) {
        // The checks below follow without a wait, so they rely on DispatchType::Now running the
        // handlers before raise returns.
        EventBus::sharedInstance().raise(boost::make_shared<NodeEvents::NodePropertiesUpdated>(id), DispatchType::Now);
    }
    // Compares pointers, not content: the same object means that the cache entry was kept, whereas
    // a reload would give a new object with equal values.
    EXPECT_EQ(source->getFormMetadata(local), localMetadata);
    EXPECT_EQ(source->getFormMetadata(synced), syncedMetadata);
    EXPECT_TRUE(store->getNodeIndex()->getNodeFromIndex(*local));
    EXPECT_TRUE(log.onChannel("FormsSource").empty()) << "no replacement ran";

    // A synced instance's update drops both cache entries.
    EventBus::sharedInstance().raise(boost::make_shared<NodeEvents::NodePropertiesUpdated>(synced), DispatchType::Now);
    // syncedMetadata still holds the old object, so a newly loaded one cannot have the same
    // address and the comparison is reliable.
    EXPECT_NE(source->getFormMetadata(synced), syncedMetadata);
    EXPECT_TRUE(lists(listing(7, FormsSource::SUBMITTED_STATE), local));
}

TEST_F(FormsSavingTest, DeletedAndAbortedUploadEventsEachReplaceTheirLocalCopy)
{
    ASSERT_NO_FATAL_FAILURE(startWithLibrary());
    struct Case {
        const char* event;
        std::string uuid;
    };
    const Case cases[] = {{"NodeDeleted", "d0000000-0000-4000-8000-000000000001"},
                          {"UploadAborted", "d0000000-0000-4000-8000-000000000002"}};
    for (const Case& each : cases) {
        SCOPED_TRACE(each.event);
        const NodeIDPtr local = newInstance(FormsSource::SUBMITTED_STATE, each.event, "", each.uuid);
        ASSERT_EQ(source->submitInstanceData(library(7), local, "<form/>"), each.uuid + ".form");
        ASSERT_TRUE(drainNamedQueues(30s));
        const std::size_t before = events.replaced().size();
        const EventPtr event = std::string(each.event) == "NodeDeleted"
                                   ? EventPtr(boost::make_shared<NodeEvents::NodeDeleted>(local))
                                   : EventPtr(boost::make_shared<NodeEvents::UploadAborted>(local));
        // No synced copy exists here, so the event alone has to trigger the replacement, and the
        // local ID is reported both as the form and as its synced copy.
        EventBus::sharedInstance().raise(event, DispatchType::Now);
        ASSERT_TRUE(pumpMainLoopUntil([&] { return events.replaced().size() > before; }, 30s));
        const auto replaced = events.replaced().back();
        EXPECT_EQ(replaced.formID, local->toString());
        EXPECT_EQ(replaced.syncedID, local->toString());
        EXPECT_FALSE(lists(listing(7, FormsSource::SUBMITTED_STATE), local));
        EXPECT_TRUE(fs::exists(source->getPathForInstanceData({}, local))) << "its data file stays";
    }
}

TEST_F(FormsSavingTest, MetadataThatNamesNoUsableLibraryRemovesNothing)
{
    ASSERT_NO_FATAL_FAILURE(startWithLibrary());
    struct Case {
        std::int64_t value;
        nlohmann::json metadata;
        std::string message;
    };
    const Case cases[] = {
        {650, {{"id", "650"}, {"uuid", "same-form"}, {"formLibraryId", "lib-7"}},
         "FormLibrary ID: lib-7 could not be parsed as a long."},
        {651, {{"id", "651"}, {"uuid", "same-form"}}, "FormLibrary ID:  could not be parsed as a long."},
        {652, {{"id", "652"}}, "Missing UUID and formLibraryId in metadata from downloaded FormInstance"},
    };
    // Shares its uuid with the first two cases, so that only their unusable library IDs keep this
    // copy from being replaced. The third case has neither a uuid nor a library and gets a message
    // of its own.
    const NodeIDPtr local = newInstance(FormsSource::SUBMITTED_STATE, "Same form", "", std::string("same-form"));
    ASSERT_EQ(source->submitInstanceData(library(7), local, "<form/>"), "same-form.form");
    for (const Case& each : cases) {
        SCOPED_TRACE(each.message);
        CoreLogCapture log;
        indexInstance(each.value, each.metadata);
        // The log line marks the point at which the source has looked at the metadata, so each
        // case is known to have been handled before the next one is indexed.
        ASSERT_TRUE(waitUntil([&] { return !log.matching(each.message).empty(); }));
        EXPECT_EQ(log.matching(each.message)[0].level, "WARN");
    }
    ASSERT_TRUE(drainNamedQueues(30s));
    EXPECT_TRUE(events.replaced().empty());
    EXPECT_TRUE(lists(listing(7, FormsSource::SUBMITTED_STATE), local));
}
