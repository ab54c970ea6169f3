// The clipboard, view, library and share-link user actions end to end: a
// session logged in to the loopback device-API server, its real data store
// and upload queue, a real local document store in a scratch data folder,
// the event bus, and an in-memory clipboard in place of the desktop's.

#include "Keldar/Data/AddToLibraryUserAction.h"
#include "Keldar/Data/CreateLinkAction.h"
#include "Keldar/Data/CreateLinkUserAction.h"
#include "Keldar/Data/CutCopyUserAction.h"
#include "Keldar/Data/DeviceLibraries.h"
#include "Keldar/Data/LocalDataStoreImpl.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeActionMakers.h"
#include "Keldar/Data/OpenExternallyUserAction.h"
#include "Keldar/Data/PasteUserAction.h"
#include "Keldar/Data/PreviewUserAction.h"
#include "Keldar/Data/RemoveFromLibraryUserAction.h"
#include "Keldar/Data/UploadQueue.h"
#include "Keldar/Data/UploadQueueItem.h"
#include "Keldar/Data/UserActionFactories.h"
#include "Keldar/Data/tests/InMemoryClipboard.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/Data/tests/UserActionEventRecorder.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/Workflow/ViewEvents.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/ServerActionLoopbackSupport.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/HasEventHandlers.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Core/SettledSubscriptions.h"
#include "TestSupport/Loopback/DeviceLibrariesModel.h"
#include "TestSupport/Loopback/LibraryMembershipModel.h"
#include "TestSupport/Loopback/LibrarySizeModel.h"
#include "TestSupport/Loopback/ServerActionModel.h"
#include "TestSupport/Loopback/ShareLinkModel.h"
#include "TestSupport/Loopback/UploadModel.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <sys/resource.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;
namespace fs = boost::filesystem;

// The view events raised for the user interface, by kind.
class ClipboardViewEventLog : private HasEventHandlers {
public:
    // Four subscriptions are made, one per event type, each under its own handler id. A handler
    // does nothing but append its kind to kinds_ under the mutex, so a test can poll count() while
    // it pumps the main loop, whichever thread the event bus delivers on.
    ClipboardViewEventLog()
    {
        watch<ViewEvents::ShowQuickLookWindow>("QuickLook");
        watch<ViewEvents::OpenExternally>("OpenExternally");
        watch<ViewEvents::CreateNewLibrary>("CreateNewLibrary");
        // This event type is not one of the ViewEvents. It is logged here as well so that the
        // share-link test can wait for it through count() like the others.
        watch<CreateLinkActionSuccess>("LinkCreated");
    }
    // The handlers capture this, so the subscriptions are ended in the destructor body, while
    // mutex_ and kinds_ still exist.
    ~ClipboardViewEventLog() { unsubscribeAndSettle(*this); }
    // A kind that was not seen yet, or is misspelt, counts as 0. A wait on a wrong name therefore
    // runs into its timeout instead of failing at once.
    std::size_t count(const std::string& kind) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<std::size_t>(std::count(kinds_.begin(), kinds_.end(), kind));
    }

private:
    // The event type E selects the subscription and kind is the text it is logged under; the two
    // are tied together by nothing but the calls in the constructor.
    template <class E>
    void watch(const std::string& kind)
    {
        // The lambda takes kind by value because the callers pass string literals: the temporary
        // string made from one is gone when watch() returns, long before an event arrives.
        EventBus::sharedInstance().subscribe(
            [this, kind](const EventPtr&) {
                std::lock_guard<std::mutex> lock(mutex_);
                kinds_.push_back(kind);
            },
            nextHandlerId(), typeid(E));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> kinds_;
};

// The local document store, recording on which thread and in which order
// files are asked to be stored, and for each copy made, at the moment it
// exists, whether its original was still there.
class ClipboardRecordingLocalStore : public LocalDataStoreImpl {
public:
    // A copy in the store, once its data file exists.
    struct CopyMade {
        // The file name of the original, not of the copy inside the store.
        std::string name;
        // Sampled right after the copy was made, so for a move it tells whether the copying came
        // before the removal of the original.
        bool originalPresent = false;
        // Comparing whole vectors of copies in EXPECT_EQ needs this operator, and the stream
        // operator below lets GoogleTest print a mismatch in words instead of raw bytes.
        bool operator==(const CopyMade& other) const
        {
            return name == other.name && originalPresent == other.originalPresent;
        }
        friend std::ostream& operator<<(std::ostream& out, const CopyMade& copy)
        {
            return out << copy.name << (copy.originalPresent ? " (original present)" : " (original gone)");
        }
    };

    // The request is noted before the base class runs, so a copy that fails still shows in names()
    // but not in copies(). Comparing the two lists tells a file that was never tried from one that
    // could not be stored.
    NodePtr copyFileIntoLocalStore(const fs::path& path, const std::string& contentType) override
    {
        // A move copies through here; it was recorded as the move, and its
        // original is the file the move was asked for.
        const fs::path* const moving = movingOriginal();
        if (!moving) {
            record(path);
        }
        const NodePtr copy = LocalDataStoreImpl::copyFileIntoLocalStore(path, contentType);
        // A null node means the copy failed, and the short circuit keeps it from being
        // dereferenced. A node without a data file on disk is not counted as a copy either.
        if (copy && fs::exists(pathToNodeData(copy))) {
            recordCopy(moving ? *moving : path);
        }
        return copy;
    }
    NodePtr moveFileIntoLocalStore(const fs::path& path, const std::string& contentType) override
    {
        // The move is recorded here, before the scope opens. While the scope is open,
        // copyFileIntoLocalStore() on this thread leaves its own record out, so a moved file
        // appears once in names().
        record(path);
        // The scope keeps the address of path, not a copy. That holds because the reference
        // outlives this call, and the scope ends with the call even if the base class throws.
        const MoveScope scope(path);
        return LocalDataStoreImpl::moveFileIntoLocalStore(path, contentType);
    }
    using LocalDataStoreImpl::copyFileIntoLocalStore;
    using LocalDataStoreImpl::moveFileIntoLocalStore;

    // The accessors return copies taken under the lock, so a test can examine the result while a
    // worker thread is still storing files.
    std::vector<std::string> names() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return names_;
    }
    // Entry i is the thread that asked for entry i of names().
    std::vector<std::thread::id> threads() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }
    std::vector<CopyMade> copies() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return copies_;
    }

private:
    // The original of the move running on this thread, if any.
    static const fs::path*& movingOriginal()
    {
        // One pointer per thread: a move on one thread must not make an unrelated copy on another
        // thread pass for a part of it. The function returns a reference to the pointer so that
        // MoveScope can set and clear it.
        thread_local const fs::path* original = nullptr;
        return original;
    }
    // Marks the time in which a move runs on this thread. Scopes do not nest: the destructor sets
    // the pointer to null instead of back to an earlier value, so an inner scope would end the
    // outer one's marking too.
    struct MoveScope {
        explicit MoveScope(const fs::path& original) { movingOriginal() = &original; }
        ~MoveScope() { movingOriginal() = nullptr; }
        // A copied scope would clear the pointer when the first of the two is destroyed, while the
        // move is still running.
        MoveScope(const MoveScope&) = delete;
        MoveScope& operator=(const MoveScope&) = delete;
    };
    // Both lists grow under the same lock, which keeps their indexes matched even when several
    // threads store files.
    void record(const fs::path& path)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        names_.push_back(path.filename().string());
        threads_.push_back(std::this_thread::get_id());
    }
    void recordCopy(const fs::path& original)
    {
        // The check runs inside the copy call, before a move gets the chance to delete the
        // original. It is made ahead of taking the mutex, so readers do not wait for the file
        // system.
        const bool present = fs::exists(original);
        std::lock_guard<std::mutex> lock(mutex_);
        copies_.push_back({original.filename().string(), present});
    }
    mutable std::mutex mutex_;
    std::vector<std::string> names_;
    std::vector<std::thread::id> threads_;
    std::vector<CopyMade> copies_;
};

// The confirmation dialog's title (the constant one).
std::string clipboardConfirmationTitle(const ActionRequiringConfirmation& action)
{
    // Through the const reference the const getDialogTitle() is chosen, which can differ from what
    // the same call on a non-const action gives: an addition to a library answers "Confirm Add To
    // Library" here and "Are you sure?" there.
    return action.getDialogTitle();
}

// A server policy that allows everything the actions ask about; a test
// names what it takes away.
std::string clipboardAllowingPolicy(const nlohmann::json& changes)
{
    // Everything the actions ask about is granted, so a test that finds an action refused can put
    // it down to the entry it took away.
    nlohmann::json policy = {{"ServerPolicy", true},
                             {"allowCachedCredentials", true},
                             {"allowWebsockets", false},
                             {"allowDeviceEncryption", true},
                             {"allowTwoWaySync", true},
                             {"allowCopyAction", true},
                             {"allowMoveAction", true},
                             {"allowOpenIn", true},
                             {"allowLinks", true},
                             {"allowLinksWithoutLogin", true},
                             {"allowLinksWithoutTimeout", true},
                             {"allowLinksWithoutLimit", true},
                             {"allowAdvancedLibManagement", true}};
    // setPolicy({}) passes a JSON null, not an empty object. Merging a patch that is no object
    // replaces the whole target, so without this check the policy would become null instead of
    // staying fully allowing.
    if (changes.is_object()) {
        // Keys named in changes overwrite the defaults and the rest stay. For example
        // {"allowMoveAction": false} forbids moves and leaves copying, opening elsewhere and links
        // allowed.
        policy.merge_patch(changes);
    }
    return policy.dump();
}

// Tests call start() first: it logs in, opens the data store, installs the recording local store
// and fills the server's tree. Nodes made by the helpers are plain client objects; they meet the
// server's entries through equal ids alone. Actions take their files and nodes from clipboard, and
// what they announce is read back from recorder, while performed server actions are read from the
// requests the server recorded.
class ClipboardUserActionLoopbackTest : public LoggedInLoopbackTest {
protected:
    ClipboardUserActionLoopbackTest()
    {
        // The value is copied into a string because the pointer from getenv may stop being valid
        // at the setenv below. An unset variable leaves oldDataHome empty, which the destructor
        // tells apart from a variable set to an empty text.
        if (const char* old = std::getenv("XDG_DATA_HOME")) {
            oldDataHome = old;
        }
        ::setenv("XDG_DATA_HOME", (dataHome.path() / "data").c_str(), 1);
    }
    ~ClipboardUserActionLoopbackTest() override
    {
        recorder.clear();
        // The pointer is null if start() was not called or gave up before creating the store.
        if (localStore) {
            localStore->shutdown();
        }
        // The store is shut down and taken from the application in the destructor body because its
        // scratch folder, dataHome, is a member and is removed afterwards.
        app.setLocalDataStore({});
        if (oldDataHome) {
            ::setenv("XDG_DATA_HOME", oldDataHome->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }

    // Logs in to a server of that version and opens the stores.
    void start(const std::string& version = "9.0.0.0")
    {
        // The version has to be set before the login and the status check below, since the session
        // learns it from the server's answer.
        model.setServerVersion(version);
        installNodeActionMakers();
        DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
        // A recorder takes the place of the real sync controller, so no sync runs beside the
        // actions under test; the upload queue and the other makers keep their defaults.
        makers.syncController = [](const DataStorePtr&) { return boost::make_shared<SyncControllerRecorder>(); };
        ASSERT_NO_FATAL_FAILURE(loginAndOpenStore(makers));
        // The version comes with the device status check.
        session->checkDeviceStatus();
        // Whether some actions are offered depends on the server version, as with removal from a
        // library from 4.1.0 on. Without this wait a test could judge them before the version has
        // arrived.
        ASSERT_TRUE(pumpMainLoopUntil([&] { return session->getServerVersionString() == version; }, 30s));
        setPolicy({});
        // Created only now, after the constructor has pointed XDG_DATA_HOME at the scratch folder,
        // and handed to the application after init().
        localStore = boost::make_shared<ClipboardRecordingLocalStore>();
        localStore->init();
        app.setLocalDataStore(localStore);
        // The tests build their nodes with these same ids. Agenda.pdf, 7101, starts below Board,
        // 7000, so a move to Archive, 7200, shows as a changed parent in the tree.
        tree.addFolder(7000, "Board", 0);
        tree.addDocument(7101, "Agenda.pdf", 7000);
        tree.addFolder(7200, "Archive", 0);
    }

    void setPolicy(const nlohmann::json& changes)
    {
        // The whole policy is replaced on each call, so changes do not add up: after
        // {"allowMoveAction": false}, a plain setPolicy({}) allows moves again.
        config->saveSecurityPolicy(SecurityPolicy::make(JsonWrapper::parse(clipboardAllowingPolicy(changes))), "");
    }

    // A node of the session; writable unless told.
    NodePtr channelNode(NodeID::value_t id, const std::string& title, const std::string& type,
                        long long parent = 0, boost::optional<bool> writable = true)
    {
        const NodePtr node = boost::make_shared<Node>(*NodeID::makeChannelNodeID(id), title);
        node->setNodeType(type);
        // A parent of 0 stands for none, and the node is then left without a channel parent. Such
        // a node can be copied but not cut.
        if (parent) {
            node->setChannelParent(parent);
        }
        node->setChannelPath("Board/" + title);
        // The value is an optional: true, false or not known. A paste target has to be known to be
        // writable, so not known refuses like false.
        node->setWritable(writable);
        node->setServerPtr(session);
        return node;
    }
    NodePtr folder(NodeID::value_t id, const std::string& title, long long parent = 0,
                   boost::optional<bool> writable = true)
    {
        return channelNode(id, title, Node::NODE_TYPE_FOLDER, parent, writable);
    }
    // Documents sit below folder 7000 unless told otherwise, which makes them fit for a cut as
    // well as a copy; folder() leaves the parent out by default.
    NodePtr document(NodeID::value_t id, const std::string& title, long long parent = 7000)
    {
        return channelNode(id, title, Node::NODE_TYPE_FILE, parent);
    }

    static nlohmann::json handle(NodeID::value_t id) { return channelHandleJson(id); }

    // Taken from the requests the server received, so the tests check what was really sent and not
    // what the action meant to send.
    std::vector<nlohmann::json> actionBodies() const { return performActionBodies(server); }

    // Confirms as the user would and executes again; waits for the finish.
    void confirmAndRunToFinish(const boost::shared_ptr<PasteUserAction>& paste)
    {
        // The first execute() only raises InteractionRequired; the work starts with the second
        // one, after setConfirmed(). The waits ask for a count of exactly 1, so this helper serves
        // one paste per test unless the recorder is cleared. An ASSERT in here leaves just the
        // helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
        paste->execute();
        ASSERT_TRUE(pumpMainLoopUntil([&] { return recorder.count("InteractionRequired") == 1; }, 30s));
        paste->setConfirmed();
        paste->execute();
        ASSERT_TRUE(pumpMainLoopUntil([&] { return recorder.count("Finished") == 1; }, 60s));
    }

    // Files another application put on the clipboard.
    fs::path outsideFile(const std::string& name, const std::string& bytes)
    {
        // The files live in a folder apart from the local store's data, so a check that an
        // original exists or is gone cannot be met by the store's own copy.
        const fs::path path = outside.path() / name;
        writeFile(path, bytes);
        return path;
    }

    std::vector<boost::shared_ptr<UploadQueueItem>> waitForUploads(std::size_t count)
    {
        const boost::shared_ptr<UploadQueue> queue = store->getUploadQueue();
        // EXPECT is used because ASSERT needs a function returning void. The wait takes at least
        // count items, and the drain after it gives a surplus item time to show, so callers still
        // compare the exact size before they index the result.
        EXPECT_TRUE(pumpMainLoopUntil([&] { return queue->getUploadItems().size() >= count; }, 30s));
        EXPECT_TRUE(drainNamedQueues(30s));
        return queue->getUploadItems();
    }

    // The hash of what an upload item holds.
    static std::string enqueuedHash(const boost::shared_ptr<UploadQueueItem>& item)
    {
        // Hashes the file the queue item refers to, not the original. Compared with the SHA-1 of
        // the bytes the test wrote, it shows that the right content was queued under each name.
        return LocalStorage().hashOfFile(item->getEnqueuedDataPath(), Zyr::Crypto::KeyType::BinaryData);
    }

    // Declared first and so destroyed last of these members, after the local store that keeps its
    // files in it.
    TempDir dataHome;
    TempDir outside;
    boost::optional<std::string> oldDataHome;
    boost::shared_ptr<ClipboardRecordingLocalStore> localStore;
    boost::shared_ptr<InMemoryClipboard> clipboard = boost::make_shared<InMemoryClipboard>();
    UserActionEventRecorder recorder;
    // Built from server and model, which the base fixture has made by then. It plays the server's
    // side of copy and move and remembers the resulting parents.
    ServerActionModel tree{server, model};
};

} // namespace

TEST_F(ClipboardUserActionLoopbackTest, WhatTheClipboardOffersFollowsThePolicyTheParentAndTheKindsOfNode)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const NodePtr topFolder = folder(7000, "Board");
    const NodePtr agenda = document(7101, "Agenda.pdf");
    // A node of the class LocalFile, not known to the server. It exists to show that one such node
    // makes a mixed selection unfit.
    const NodePtr local = boost::make_shared<Node>(*NodeID::make(NodeClasses::LocalFile, 5), "Notes.txt");
    local->setNodeType(Node::NODE_TYPE_FILE);

    // Without a channel parent a node cannot be moved, only copied.
    EXPECT_FALSE(CutCopyUserAction::isServerMoveCopyViable({topFolder}, ClipboardActionStyle::Cut));
    EXPECT_TRUE(CutCopyUserAction::isServerMoveCopyViable({topFolder}, ClipboardActionStyle::Copy));
    EXPECT_TRUE(CutCopyUserAction::isServerMoveCopyViable({agenda}, ClipboardActionStyle::Cut));
    // An empty selection is not viable either, although no node in it stands against a copy.
    EXPECT_FALSE(CutCopyUserAction::isServerMoveCopyViable({}, ClipboardActionStyle::Copy));

    // A local node spoils a selection for both ways.
    for (const ClipboardActionStyle style : {ClipboardActionStyle::Cut, ClipboardActionStyle::Copy}) {
        EXPECT_FALSE(CutCopyUserAction({agenda, local}, style, clipboard).isReadyToOffer());
    }

    // Copying forbidden, opening elsewhere allowed: offered for outside
    // destinations only; a cut never goes outside.
    setPolicy({{"allowCopyAction", false}, {"allowMoveAction", false}});
    // allowOpenIn is still true here. That alone keeps the copy on offer, and the clipboard
    // receives both verdicts: not viable as a server copy, allowed for outside destinations.
    const auto copy = UserActionFactories::createCutCopyAction({agenda}, ClipboardActionStyle::Copy, clipboard);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name(), "Copy");
    ASSERT_TRUE(copy->isReadyToOffer());
    copy->execute();
    EXPECT_EQ(clipboard->getNodes(), (NodeList{agenda}));
    EXPECT_FALSE(clipboard->serverMoveCopyViable());
    EXPECT_TRUE(clipboard->externalDestinationAllowed());
    const auto cut = UserActionFactories::createCutCopyAction({agenda}, ClipboardActionStyle::Cut, clipboard);
    EXPECT_EQ(cut->name(), "Cut");
    EXPECT_FALSE(cut->isExternalDestinationAllowed());
    EXPECT_FALSE(cut->isReadyToOffer());
    // A null node among the selected ones makes the factory return no action at all, rather than
    // one for the remaining nodes.
    EXPECT_FALSE(UserActionFactories::createCutCopyAction({agenda, NodePtr()}, ClipboardActionStyle::Copy, clipboard));
    // The pastes below are judged by the policy in force when they are asked, so copying has to be
    // allowed again first.
    setPolicy({});

    // A folder is not pasted into itself, nor into a folder not known to
    // be writable.
    const NodePtr archive = folder(7200, "Archive");
    clipboard->place({topFolder}, {}, ClipboardActionStyle::Copy);
    EXPECT_FALSE(PasteUserAction(topFolder, "", clipboard).isReadyToOffer());
    EXPECT_TRUE(PasteUserAction(archive, "", clipboard).isReadyToOffer());
    EXPECT_FALSE(PasteUserAction(folder(7200, "Archive", 0, false), "", clipboard).isReadyToOffer());
    // Built by hand because channelNode() sets a writable value by default. This node has none,
    // which is a different case from the false just before.
    const NodePtr unknown = boost::make_shared<Node>(*NodeID::makeChannelNodeID(7300), "Unknown");
    unknown->setNodeType(Node::NODE_TYPE_FOLDER);
    EXPECT_FALSE(PasteUserAction(unknown, "", clipboard).isReadyToOffer());
    EXPECT_FALSE(UserActionFactories::createPasteAction(NodePtr(), "", clipboard));

    // An empty clipboard has nothing to paste, and says so when run anyway.
    CoreLogCapture log;
    const auto empty = UserActionFactories::createPasteAction(archive, "", boost::make_shared<InMemoryClipboard>());
    EXPECT_FALSE(empty->isReadyToOffer());
    // executeImpl() is called directly so that the paste runs although isReadyToOffer() has just
    // said no.
    empty->executeImpl();
    EXPECT_EQ(log.matching("Paste invoked but there were no files or nodes in the clipboard").size(), 1u);
    EXPECT_EQ(recorder.count("Started"), 0u);
}

TEST_F(ClipboardUserActionLoopbackTest, AClipboardWithNodesAndFilesPastesTheNodesOnTheServer)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const fs::path file = outsideFile("a.pdf", "alpha");
    // The clipboard holds a node and a file at once. The node decides: a single copy action
    // reaches the server, while the file is neither stored nor queued.
    clipboard->place({document(7101, "Agenda.pdf")}, {file}, ClipboardActionStyle::Copy);
    const auto paste = UserActionFactories::createPasteAction(folder(7200, "Archive"), "Archive", clipboard);
    ASSERT_TRUE(paste->isReadyToOffer());
    EXPECT_EQ(clipboardConfirmationTitle(*paste), "Copy Document");
    ASSERT_NO_FATAL_FAILURE(confirmAndRunToFinish(paste));

    EXPECT_TRUE(recorder.last("Finished").succeeded);
    const auto bodies = actionBodies();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0]["action"]["actionType"], "copy");
    EXPECT_EQ(bodies[0]["action"]["newParent"], handle(7200));
    EXPECT_TRUE(localStore->names().empty());
    EXPECT_TRUE(store->getUploadQueue()->getUploadItems().empty());
}

TEST_F(ClipboardUserActionLoopbackTest, PastedFilesAreStoredAndQueuedInClipboardOrderOffTheCallersThread)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const fs::path a = outsideFile("a.pdf", "first document");
    const fs::path b = outsideFile("b.pdf", "second document, longer");
    clipboard->place({}, {a, b}, ClipboardActionStyle::Copy);
    const auto paste = UserActionFactories::createPasteAction(folder(7000, "Board"), "Board", clipboard);
    ASSERT_TRUE(paste->isReadyToOffer());
    ASSERT_NO_FATAL_FAILURE(confirmAndRunToFinish(paste));

    // The start and the end are delivered by tasks of their own, so a quick
    // paste's end may come first; each comes once.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return recorder.count("Started") == 1; }, 30s));
    auto kinds = recorder.kinds();
    ASSERT_EQ(kinds.size(), 3u);
    // The first event must be the question to the user, so the sort starts at the second. Whether
    // Started or Finished came first, the rest then reads Finished, Started.
    std::sort(kinds.begin() + 1, kinds.end());
    EXPECT_EQ(kinds, (std::vector<std::string>{"InteractionRequired", "Finished", "Started"}));
    EXPECT_TRUE(recorder.last("Finished").succeeded);
    EXPECT_EQ(localStore->names(), (std::vector<std::string>{"a.pdf", "b.pdf"}));
    const auto threads = localStore->threads();
    ASSERT_EQ(threads.size(), 2u);
    // A single worker thread stores both files, and it is not the thread that called execute().
    EXPECT_EQ(threads[0], threads[1]);
    EXPECT_NE(threads[0], std::this_thread::get_id());

    const auto items = waitForUploads(2);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->getName(), "a.pdf");
    EXPECT_EQ(items[1]->getName(), "b.pdf");
    // The two files differ in content, so the hashes would reveal items whose names are right but
    // whose data were swapped.
    EXPECT_EQ(enqueuedHash(items[0]), UploadModel::sha1Hex("first document"));
    EXPECT_EQ(enqueuedHash(items[1]), UploadModel::sha1Hex("second document, longer"));
    EXPECT_TRUE(fs::exists(a) && fs::exists(b));
}

TEST_F(ClipboardUserActionLoopbackTest, ACutPasteRemovesTheOriginalsOnceTheirCopiesAreQueued)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const fs::path a = outsideFile("a.pdf", "first document");
    const fs::path b = outsideFile("b.pdf", "second document");
    clipboard->place({}, {a, b}, ClipboardActionStyle::Cut);
    const auto paste = UserActionFactories::createPasteAction(folder(7000, "Board"), "Board", clipboard);
    EXPECT_EQ(paste->getVerb(), "Move");
    ASSERT_NO_FATAL_FAILURE(confirmAndRunToFinish(paste));
    EXPECT_TRUE(recorder.last("Finished").succeeded);
    EXPECT_EQ(localStore->names(), (std::vector<std::string>{"a.pdf", "b.pdf"}));
    // Each original was still there when its copy came to exist.
    using CopyMade = ClipboardRecordingLocalStore::CopyMade;
    // True for both files means that a copy with its data existed before the original went away. A
    // plain rename into the store would not pass.
    EXPECT_EQ(localStore->copies(), (std::vector<CopyMade>{{"a.pdf", true}, {"b.pdf", true}}));
    const auto items = waitForUploads(2);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(enqueuedHash(items[0]), UploadModel::sha1Hex("first document"));
    EXPECT_EQ(enqueuedHash(items[1]), UploadModel::sha1Hex("second document"));
    EXPECT_FALSE(fs::exists(a) || fs::exists(b));
}

TEST_F(ClipboardUserActionLoopbackTest, AFolderAmongThePastedFilesIsNotOfferedAndNamedOnce)
{
    ASSERT_NO_FATAL_FAILURE(start());
    CoreLogCapture log;
    const fs::path a = outsideFile("a.pdf", "first document");
    const fs::path sub = outside.path() / "Sub folder";
    fs::create_directories(sub);
    // Two entries are unfit, the folder and a file that does not exist. The check ends at the
    // first of them, so the single warning expected below names the folder.
    clipboard->place({}, {a, sub, outside.path() / "missing.pdf"}, ClipboardActionStyle::Copy);
    const auto paste = UserActionFactories::createPasteAction(folder(7000, "Board"), "Board", clipboard);
    EXPECT_FALSE(paste->isReadyToOffer());
    const auto warnings = log.onChannel("PasteUserAction");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].level, "WARN");
    EXPECT_EQ(warnings[0].message, "Can not paste \"" + sub.string() + "\" as it is not a regular file");
}

TEST_F(ClipboardUserActionLoopbackTest, AFileWhoseCopyCannotBeWrittenFailsThePasteAndACutKeepsItsOriginal)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const fs::path small = outsideFile("small.pdf", "tiny");
    // 262144 bytes, four times the limit of 65536 set below; the 4 bytes of small.pdf stay far
    // under it.
    const fs::path large = outsideFile("large.pdf", std::string(256 * 1024, 'x'));
    clipboard->place({}, {small, large}, ClipboardActionStyle::Cut);
    const auto paste = UserActionFactories::createPasteAction(folder(7000, "Board"), "Board", clipboard);
    ASSERT_TRUE(paste->isReadyToOffer());

    // Files of this process may not grow beyond 64 KiB while the paste runs:
    // the large file's copy cannot be written.
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with an error that the store can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be set
    // again without special rights.
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    paste->execute();
    paste->setConfirmed();
    paste->execute();
    // The result is kept in a variable instead of asserted at once: an ASSERT would leave the test
    // here, and the rest of the process would go on under the small file limit.
    const bool finished = pumpMainLoopUntil([&] { return recorder.count("Finished") == 1; }, 60s);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    // The handler comes back after the limit, so no write can meet the low limit while the
    // signal's default action is in force.
    std::signal(SIGXFSZ, previousHandler);
    ASSERT_TRUE(finished);

    const auto outcome = recorder.last("Finished");
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.errorMessage, "Could not add " + large.string());
    // A paste of several files is not all or nothing. The small file was moved before the failure
    // and stays moved, while the original of the one that failed is kept whole.
    EXPECT_TRUE(fs::exists(large));
    EXPECT_EQ(readFile(large).size(), 256u * 1024u);
    EXPECT_FALSE(fs::exists(small));
}

TEST_F(ClipboardUserActionLoopbackTest, ADropSwitchedToMoveIsTitledJudgedAndSentAsAMove)
{
    ASSERT_NO_FATAL_FAILURE(start());
    clipboard->place({document(7101, "Agenda.pdf")}, {}, ClipboardActionStyle::Copy);
    const auto drop = UserActionFactories::createDropAction(folder(7200, "Archive"), "Archive", clipboard);
    ASSERT_TRUE(drop);
    EXPECT_EQ(drop->getDialogTitle(), "Copy Document");
    // The clipboard still says Copy. The drop carries a style of its own, and from here on its
    // title, its policy check and the request it sends follow that style.
    drop->setClipboardActionStyle(ClipboardActionStyle::Cut);
    EXPECT_EQ(drop->getClipboardActionStyle(), ClipboardActionStyle::Cut);
    EXPECT_EQ(clipboardConfirmationTitle(*drop), "Move Document");
    EXPECT_EQ(drop->getDialogTitle(), "Move Document");

    // Copying remains allowed, so a refusal shows that the drop is judged as a move.
    setPolicy({{"allowMoveAction", false}});
    EXPECT_FALSE(drop->isReadyToOffer());
    setPolicy({});
    ASSERT_TRUE(drop->isReadyToOffer());
    ASSERT_NO_FATAL_FAILURE(confirmAndRunToFinish(drop));
    EXPECT_TRUE(recorder.last("Finished").succeeded);
    const auto bodies = actionBodies();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0]["action"],
              (nlohmann::json{{"actionType", "move"}, {"entities", {handle(7101)}}, {"newParent", handle(7200)}}));
    // The server's tree has carried the move out: the document was below 7000 at the start.
    EXPECT_EQ(tree.parentOf(7101), 7200);
}

namespace {

// Adds the two server models an addition talks to: one answers the size question for a node, the
// other takes the addition itself. The library's own size does not come from the server here; the
// tests hand it to the device libraries as if a fetch had just returned.
class LibraryUserActionLoopbackTest : public ClipboardUserActionLoopbackTest {
protected:
    void startWithLibrary(std::int64_t librarySize)
    {
        ASSERT_NO_FATAL_FAILURE(start());
        // Makes library 30 known with the given size, without a request to the server.
        store->getDeviceLibraries()->libraryFetchResponse(
            JsonWrapper(JsonObject{{"id", 30}, {"size", librarySize}}));
    }

    std::vector<nlohmann::json> additions() const
    {
        std::vector<nlohmann::json> bodies;
        for (const RecordedRequest& request : requestsTo("POST", DeviceLibrariesModel::AddNodeToLibraryPath)) {
            bodies.push_back(nlohmann::json::parse(request.body));
        }
        return bodies;
    }
    // Counts the size questions for one node, which lets a test show that a confirmed or refused
    // action did not ask.
    std::size_t sizeRequests(NodeID::value_t id) const
    {
        return requestsTo("GET", LibrarySizeModel::SizePrefix + std::to_string(id)).size();
    }

    // Executes and waits until the action asked the user or the server saw
    // the addition.
    void executeUntilAskedOrAdded(const boost::shared_ptr<AddToLibraryUserAction>& action, std::size_t addedBefore)
    {
        // The action may answer in two ways, so both counts are compared with their values from
        // before. The count of additions comes from the caller, who needs the same number for its
        // own checks afterwards.
        const std::size_t askedBefore = recorder.count("InteractionRequired");
        action->execute();
        ASSERT_TRUE(pumpMainLoopUntil(
            [&] { return recorder.count("InteractionRequired") > askedBefore || additions().size() > addedBefore; },
            30s));
        // The wait ends at the first outcome. Draining the queues then lets a second, unwanted one
        // surface before the caller counts.
        ASSERT_TRUE(drainNamedQueues(30s));
    }

    LibrarySizeModel sizes{server, model};
    DeviceLibrariesModel libraries{server, model};
};

} // namespace

TEST_F(LibraryUserActionLoopbackTest, TheSizeCheckAddsAtOnceOrWarnsByTheServersSizesAndTheLibrarys)
{
    struct Case {
        std::int64_t nodeSize;
        // When null, the server's answer carries no librarysizecap at all, which is not the same
        // as a cap of 0.
        const char* cap; // megabytes, or null without one
        std::int64_t librarySize;
        const char* title; // null: added at once
        const char* text;
    };
    // A megabyte is 1048576 bytes. The large-file warning starts above 50 of them: 52428800 is
    // added at once, 52428801 asks. For the cap, reaching it is already too much: with a cap of 1,
    // 524288 + 524288 = 1048576 is over the limit. A library of 2097152 is over it before anything
    // is added and gets a text of its own. Without a cap the library's size plays no part, but
    // 104857600 still warns as a large file.
    const Case cases[] = {
        {20971520, "1024", 0, nullptr, nullptr},
        {104857600, "10240", 0, "Large File",
         "Anybody who syncs this library will need to download an additional 100.0 MB."},
        {52428801, "10240", 0, "Large File",
         "Anybody who syncs this library will need to download an additional 50.0 MB."},
        {52428800, "10240", 0, nullptr, nullptr},
        {600000, "1", 524288, "Over Library Size Limit", "This library will no longer be able to be synced on devices."},
        {524288, "1", 524288, "Over Library Size Limit", "This library will no longer be able to be synced on devices."},
        {5, "1", 2097152, "Over Library Size Limit",
         "This library is already over the size limit and cannot be synced on devices."},
        {1000, nullptr, 2097152, nullptr, nullptr},
        {104857600, nullptr, 0, "Large File",
         "Anybody who syncs this library will need to download an additional 100.0 MB."},
    };
    ASSERT_NO_FATAL_FAILURE(start());
    NodeID::value_t id = 9100;
    for (const Case& c : cases) {
        // A node and a library of its own for each case.
        ++id;
        // The first case has node 9101 and library 101. Fresh ids keep one case's sizes and
        // additions from answering for the next.
        const long long library = id - 9000;
        SCOPED_TRACE(c.nodeSize);
        store->getDeviceLibraries()->libraryFetchResponse(
            JsonWrapper(JsonObject{{"id", library}, {"size", c.librarySize}}));
        nlohmann::json answer = {{"size", c.nodeSize}};
        if (c.cap) {
            answer["librarysizecap"] = std::stoll(c.cap);
        }
        sizes.setAnswer(id, answer.dump());
        const auto action = UserActionFactories::createAddToLibraryAction(document(id, "Doc.pdf"), library, "Team");
        ASSERT_TRUE(action);
        EXPECT_EQ(action->name(), "Team");
        ASSERT_TRUE(action->isReadyToOffer());
        const std::size_t addedBefore = additions().size();
        ASSERT_NO_FATAL_FAILURE(executeUntilAskedOrAdded(action, addedBefore));
        // No title means that no question is expected: the addition must already be with the
        // server, carrying this case's ids.
        if (!c.title) {
            ASSERT_EQ(additions().size(), addedBefore + 1);
            EXPECT_EQ(additions().back(), (nlohmann::json{{"libraryId", library}, {"channelNodeId", id}}));
            continue;
        }
        // Asked instead of added: nothing may reach the server before the user confirms.
        EXPECT_EQ(additions().size(), addedBefore);
        const auto asked = recorder.last("InteractionRequired");
        EXPECT_EQ(asked.action, action);
        EXPECT_EQ(action->getTitle(), c.title);
        EXPECT_EQ(action->getText(), c.text);
        EXPECT_EQ(clipboardConfirmationTitle(*action), "Confirm Add To Library");
        EXPECT_EQ(action->getDialogTitle(), "Are you sure?");
        EXPECT_EQ(action->getDescriptionText(), "Are you sure you want to add 'Doc.pdf' to the library?");

        // Confirmed: added without asking the server for sizes again.
        const std::size_t sizeAsks = sizeRequests(id);
        action->setConfirmed();
        // addedBefore is still right, since the unconfirmed run added nothing. This time the wait
        // ends with the addition.
        ASSERT_NO_FATAL_FAILURE(executeUntilAskedOrAdded(action, addedBefore));
        EXPECT_EQ(additions().size(), addedBefore + 1);
        EXPECT_EQ(sizeRequests(id), sizeAsks);
    }
}

TEST_F(LibraryUserActionLoopbackTest, ANewLibraryIsLeftToTheUserInterfaceAndAnUnreadyAdditionSendsNothing)
{
    ClipboardViewEventLog views;
    ASSERT_NO_FATAL_FAILURE(startWithLibrary(0));
    // A library id of 0 stands for a library yet to be made. The action then raises
    // CreateNewLibrary for the interface to handle and asks the server for no size.
    const auto toNew = UserActionFactories::createAddToLibraryAction(document(9201, "Doc.pdf"), 0, "New Library");
    toNew->execute();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return views.count("CreateNewLibrary") == 1; }, 30s));

    CoreLogCapture log;
    setPolicy({{"allowAdvancedLibManagement", false}});
    const auto refused = UserActionFactories::createAddToLibraryAction(document(9202, "Doc.pdf"), 30, "Team");
    EXPECT_FALSE(refused->isReadyToOffer());
    // Executed against its own isReadyToOffer(). The action checks again, logs a message that
    // begins with its name, here the library's title, and stops before the size question.
    refused->execute();
    ASSERT_TRUE(drainNamedQueues(30s));
    EXPECT_EQ(log.matching("Team was not viable when execute was called").size(), 1u);
    EXPECT_EQ(sizeRequests(9201) + sizeRequests(9202), 0u);
    EXPECT_TRUE(additions().empty());
    EXPECT_EQ(recorder.count("InteractionRequired"), 0u);
    EXPECT_FALSE(UserActionFactories::createAddToLibraryAction(NodePtr(), 30, "Team"));
}

TEST_F(ClipboardUserActionLoopbackTest, RemovingFromALibraryNeedsVersion410)
{
    // The lowest version that offers the removal; the next test takes 4.0.9, just below it, under
    // the same policy.
    ASSERT_NO_FATAL_FAILURE(start("4.1.0"));
    LibraryMembershipModel members{server, model};
    // The document has to be a member on the server first, otherwise the wait at the end would be
    // met without any removal.
    members.addMember(30, 7101);
    const auto remove = UserActionFactories::createRemoveFromLibraryAction(document(7101, "Agenda.pdf"), 30, "Team");
    ASSERT_TRUE(remove->isReadyToOffer());
    EXPECT_EQ(remove->name(), "Remove from Library");
    EXPECT_EQ(clipboardConfirmationTitle(*remove), "Remove Document From Library");
    EXPECT_EQ(remove->getDialogTitle(), "Are you sure?");
    EXPECT_EQ(remove->getDescriptionText(),
              "Remove 'Agenda.pdf' from the library 'Team'? The file will not be deleted from the Source Location.");
    EXPECT_EQ(remove->getText(), "Team");
    EXPECT_EQ(remove->getTitle(), "This change will affect all users of:");
    remove->execute();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return recorder.count("InteractionRequired") == 1; }, 30s));
    remove->setConfirmed();
    remove->execute();
    // Success is read from the server's membership, so the request must have arrived and been
    // carried out, not just sent.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return !members.isMember(30, 7101); }, 30s));
}

TEST_F(ClipboardUserActionLoopbackTest, RemovingFromALibraryIsNotOfferedBelowVersion410)
{
    ASSERT_NO_FATAL_FAILURE(start("4.0.9"));
    EXPECT_FALSE(UserActionFactories::createRemoveFromLibraryAction(document(7101, "Agenda.pdf"), 30, "Team")
                     ->isReadyToOffer());
}

TEST_F(ClipboardUserActionLoopbackTest, PreviewOpenAndShareLinkAreOfferedByKindAndPolicyAndRaiseTheirEvents)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ShareLinkModel links{server, model};
    ClipboardViewEventLog views;
    const NodePtr agenda = document(7101, "Agenda.pdf");
    const NodePtr board = folder(7000, "Board");

    EXPECT_FALSE(UserActionFactories::createPreviewAction(board)->isReadyToOffer());
    EXPECT_FALSE(UserActionFactories::createOpenExternallyAction(board)->isReadyToOffer());
    const auto preview = UserActionFactories::createPreviewAction(agenda);
    const auto open = UserActionFactories::createOpenExternallyAction(agenda);
    EXPECT_EQ(preview->name(), "Preview");
    EXPECT_EQ(open->name(), "Open");
    ASSERT_TRUE(preview->isReadyToOffer() && open->isReadyToOffer());
    // Neither action asks for confirmation: one execute() is enough to raise the view event, and
    // no Started or Finished goes with it.
    preview->execute();
    open->execute();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return views.count("QuickLook") == 1 && views.count("OpenExternally") == 1; },
                                  30s));
    EXPECT_EQ(recorder.count("Started") + recorder.count("Finished"), 0u);

    setPolicy({{"allowOpenIn", false}, {"allowLinks", false}});
    // The action was made under the earlier policy and still refuses, so readiness is worked out
    // anew on each question. The link shows the reverse: made while links are forbidden, it
    // becomes ready once they are allowed.
    EXPECT_FALSE(open->isReadyToOffer());
    const auto link = UserActionFactories::createLinkUserAction(agenda);
    EXPECT_EQ(link->name(), "Create Link");
    EXPECT_FALSE(link->isReadyToOffer());
    setPolicy({});
    ASSERT_TRUE(link->isReadyToOffer());
    link->execute();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return views.count("LinkCreated") == 1; }, 30s));
    ASSERT_TRUE(link->getCreateLinkAction()->getResult());
    // The document still refers to its session, but without a current server in the application no
    // link is offered.
    app.setServer({});
    EXPECT_FALSE(link->isReadyToOffer());
    // The session is put back so that the remaining checks and the teardown find the application
    // as start() left it.
    app.setServer(session);
    EXPECT_FALSE(UserActionFactories::createLinkUserAction(NodePtr()));
    EXPECT_FALSE(UserActionFactories::createPreviewAction(NodePtr()));
}
