// The synchronised libraries end to end: a real login against the loopback
// device-API server, the library list fetched over the platform's
// transport into the encrypted "Libraries.json", the libraries root and the
// libraries listed through the real node factory, and the legacy archive an
// older version left in the data store's folder.

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeIDSerialization.h"
#include "Keldar/Data/NodeSerialization.h"
#include "Keldar/Data/NodeSource/MenuSource.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Keldar/Data/NodeSource/SyncLibrariesImpl.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/Generated/ServerModel/LibraryDTO.h"
#include "Keldar/JSON/JsonFile.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/HasEventHandlers.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Core/SettledSubscriptions.h"
#include "TestSupport/Loopback/SyncLibrariesModel.h"

#include <boost/archive/text_oarchive.hpp>
#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <nlohmann/json.hpp>

#include <iterator>
#include <map>
#include <mutex>

using namespace std::chrono_literals;

// The archive an older version wrote: the libraries keyed by identity, each
// node with its child list.
struct OlderVersionLibraries {
    using Libraries = std::map<NodeIDConcreteType<NodeIDTypes::Library_type>, boost::shared_ptr<Node>>;
    // Behind a shared_ptr because Boost writes a pointer and a plain map in different layouts.
    // Turning this into a map held by value would change the text of the archive and no longer
    // give the layout the import is tested with.
    boost::shared_ptr<Libraries> libraries = boost::make_shared<Libraries>();

    // One template serves saving and loading, since operator& writes with an output archive and
    // reads with an input archive. The tests here only save.
    template <class Archive>
    void serialize(Archive& archive, const unsigned int /*version*/)
    {
        archive & libraries;
    }
};

namespace {

using namespace VelmorTest;

// The application's sync controller: records which sync was asked for.
class RequestedSyncs : public SyncControllerRecorder {
public:
    // The flag becomes part of the recorded text, so a test that waits for "syncRequested(false)"
    // also proves that the request did not ask to forget failed downloads.
    void syncRequested(bool forgetDownloadFailures) override
    {
        record(forgetDownloadFailures ? "syncRequested(true)" : "syncRequested(false)");
    }
};

// Node signals and NodeDeleted events by the identity's text form.
class LibraryAnnouncements : private HasEventHandlers {
public:
    // Connects in the constructor body, when the mutex and the list already exist. Only what is
    // announced after construction is recorded, so the tests create the object just before the
    // step they watch.
    LibraryAnnouncements()
    {
        properties_ =
            Node::nodePropertiesUpdated.connect([this](NodeIDPtr id) { add("properties " + id->toString()); });
        invalidated_ =
            Node::nodeInvalidatedChildren.connect([this](NodeIDPtr id) { add("invalidated " + id->toString()); });
        EventBus::sharedInstance().subscribe(
            [this](const EventPtr& event) {
                // The result of the cast is used without a null check. This relies on the typeid
                // given to subscribe, which limits the handler to NodeDeleted events; widening the
                // subscription would need a check here.
                const auto deleted = boost::dynamic_pointer_cast<NodeEvents::NodeDeleted>(event);
                add("deleted " + deleted->getID()->toString());
            },
            nextHandlerId(), typeid(NodeEvents::NodeDeleted));
    }
    // The event handler captures this, so it is unsubscribed here while the mutex and the list
    // still exist. The two signal connections are cut afterwards, when the members are destroyed.
    ~LibraryAnnouncements() { unsubscribeAndSettle(*this); }

    // Counts whole lines, not substrings: "deleted Library-1" does not match "deleted Library-12".
    // The lock is needed because announcements may come from a worker queue while a test is
    // polling.
    int count(const std::string& line) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(std::count(lines_.begin(), lines_.end(), line));
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }

private:
    void add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
    }

    // The order of these members matters. Members are destroyed in reverse, so the scoped
    // connections disconnect before the list and the mutex that their slots use are gone.
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    boost::signals2::scoped_connection properties_;
    boost::signals2::scoped_connection invalidated_;
};

// Keeps order and duplicates, so comparisons check both. A null identity becomes "null" and shows
// up in the failure text instead of being dereferenced.
std::vector<std::string> idTextsOf(const NodeIDList& ids)
{
    std::vector<std::string> texts;
    for (const NodeIDPtr& id : ids) {
        texts.push_back(id ? id->toString() : "null");
    }
    return texts;
}

// Reads the file as stored, without decryption. A file that cannot be opened gives an empty
// string, so a check that some text is absent means something only once the file is known to
// exist.
std::string rawBytes(const boost::filesystem::path& path)
{
    boost::filesystem::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SyncLibrariesLoopbackTest : public LoggedInLoopbackTest {
protected:
    // The policy is saved in the constructor, before start() logs in and opens the store. Without
    // "allowServerBrowse" the expected lists could not begin with "BrowseRoot-0".
    SyncLibrariesLoopbackTest()
    {
        // Browsing allowed: the libraries root shows the browse root.
        config->saveSecurityPolicy(SecurityPolicy::make(JsonWrapper::make(std::string(
                                       R"({"ServerPolicy": true, "allowCachedCredentials": true, )"
                                       R"("allowWebsockets": false, "allowDeviceEncryption": true, )"
                                       R"("allowServerBrowse": true})"))),
                                   "");
        // Some tests look for log lines below the warning level, such as "Loaded 2 libraries." at
        // DEBUG, so the channel has to let them through.
        Zyr::ChannelContainer::GetChannel("SyncLibraries")->SetThreshold(Zyr::Channel::DEBUG);
    }

    ~SyncLibrariesLoopbackTest() override
    {
        // The fixture's own reference goes first, as it would otherwise keep the source alive past
        // its store. The store is then closed before the session ends.
        source.reset();
        closeStore();
        stopSession();
    }

    // Only the sync controller's maker is replaced; the others stay at their defaults, so the
    // store builds its real libraries source. The wrapping macro is needed because a failed ASSERT
    // leaves only the helper it stands in, not the test that called the helper.
    void start()
    {
        DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
        const boost::shared_ptr<RequestedSyncs> requested = appController;
        // The lambda holds its own shared pointer to the recorder instead of the fixture, and
        // gives the same recorder whichever store asks.
        makers.syncController = [requested](const DataStorePtr&) { return requested; };
        ASSERT_NO_FATAL_FAILURE(loginAndOpenStore(makers));
        ASSERT_NO_FATAL_FAILURE(takeSource());
    }

    // Drops the source before closing the store, then fetches the new store's source. A pointer a
    // test copied earlier still refers to the old source, so tests must read the member again
    // after this call.
    void reopenStore()
    {
        source.reset();
        closeStore();
        ASSERT_NO_FATAL_FAILURE(openStore());
        ASSERT_NO_FATAL_FAILURE(takeSource());
    }

    void takeSource()
    {
        source = boost::dynamic_pointer_cast<SyncLibrariesImpl>(store->getSyncLibraries());
        ASSERT_TRUE(source) << "the store's maker makes the production source";
    }

    // Runs the library phase on the main worker queue, as the sync
    // controller does, and waits for its outcome.
    void runLibraryPhase()
    {
        // Both outcomes are counted, because this helper only waits for the phase to end; whether
        // it should have succeeded is for the test to check. With one earlier success, for
        // instance, before is 1 and the wait ends at a total of 2.
        const std::size_t before = phase->count("librariesDone") + phase->count("librariesFailed");
        // The queued task gets its own copies of both pointers. If the wait below runs out and the
        // fixture is torn down, the task still holds valid objects.
        const SyncLibrariesImplPtr target = source;
        const boost::shared_ptr<SyncController> controller = phase;
        WorkQueue::sharedInstance().performOnMainWorkerThread([target, controller] { target->sync(controller); });
        ASSERT_TRUE(pumpMainLoopUntil(
            [&] { return phase->count("librariesDone") + phase->count("librariesFailed") == before + 1; }, 30s));
    }

    // What the user interface gets for the node through the node factory.
    static std::vector<std::string> childrenOf(const NodeIDPtr& id)
    {
        // "unresolved" keeps a node the factory does not know apart from a known node without
        // children, which gives an empty vector.
        const NodePtr node = NodeFactory::sharedInstance().getNode(id);
        if (!node) {
            return {"unresolved"};
        }
        return idTextsOf(node->getAllChildIDs(Node::RegenerateSync));
    }
    // What the libraries root's listers and filters give, whatever the
    // root node last listed.
    static std::vector<std::string> rootChildren()
    {
        return idTextsOf(*NodeFactory::sharedInstance().generateChildrenFor(*MenuSource::getLibraryRootID()));
    }

    std::vector<std::string> librariesHeld() const
    {
        // Sorted so that comparisons do not depend on the order the source holds its libraries in.
        // The order is that of text, not of numbers: "Library-10" would come before "Library-2".
        std::vector<std::string> texts = idTextsOf(*source->allLibs());
        std::sort(texts.begin(), texts.end());
        return texts;
    }

    // A channel node in the node index, so the node factory resolves it.
    void index(NodeID::value_t id, const std::string& title)
    {
        // The title also ends the path, so "Plan.pdf" is indexed under "/Plans/Plan.pdf". Calling
        // this again with the same id and another title acts as an update of that node.
        const nlohmann::json json{{"name", title}, {"nodeType", "FILE"}, {"channelPath", "/Plans/" + title}};
        const NodePtr node =
            boost::make_shared<Node>(*NodeID::makeChannelNodeID(id), JsonWrapper(json.dump()), session);
        store->getNodeIndex()->writeNode(node, NodeIndex::NoMetadataMerge(), true);
    }

    // Built from the base class's server and model, which exist before this member does. Tests
    // change the server's side through it and count the list requests it received.
    SyncLibrariesModel libraries{server, model};
    // Two recorders keep two directions apart: this one is handed to sync() and hears how a
    // library phase ended, while the application's controller below hears requests for a new sync.
    boost::shared_ptr<SyncControllerRecorder> phase = boost::make_shared<SyncControllerRecorder>();
    boost::shared_ptr<RequestedSyncs> appController = boost::make_shared<RequestedSyncs>();
    SyncLibrariesImplPtr source;
};

} // namespace

TEST_F(SyncLibrariesLoopbackTest, AFirstStartListsOnlyTheBrowseRootAndNeverExpired)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // A store opened while the session is online: no transition marks the
    // libraries as changed.
    ASSERT_NO_FATAL_FAILURE(reopenStore());
    // Nothing has been synced, so neither the current file nor the older archive may appear just
    // because a store was opened and closed.
    EXPECT_FALSE(boost::filesystem::exists(source->getLibrariesPath()));
    EXPECT_FALSE(boost::filesystem::exists(source->getLegacyPath()));
    // The default time point is the answer for a root list without a pending change. The archive
    // import test expects the opposite, a different value, once libraries were loaded from the old
    // file.
    EXPECT_EQ(source->getChildListExpiryFor(*MenuSource::getLibraryRootID(), Time::currentSteadyTime()),
              Time::SteadyTimePoint());
    EXPECT_EQ(rootChildren(), std::vector<std::string>{"BrowseRoot-0"});
    EXPECT_TRUE(source->allLibs()->empty());
}

TEST_F(SyncLibrariesLoopbackTest, ASyncListsTheLibrariesByTitleAndTheirChannelNodesInOrder)
{
    ASSERT_NO_FATAL_FAILURE(start());
    libraries.setLibrary(SyncLibrariesModel::record(1, "Zeta", {11}));
    // Channel node 21 is listed twice on purpose: the library must show its nodes in the server's
    // order with the duplicate kept, as 21, 22, 21.
    libraries.setLibrary(SyncLibrariesModel::record(2, "delta", {21, 22, 21}));
    // The literal is split because "c" is a hexadecimal digit. Written in one piece, the escape
    // would run on into "clair" and no longer mean the single byte 0x89.
    libraries.setLibrary(SyncLibrariesModel::record(3, "\xC3\x89" "clair", {31}));
    libraries.setLibrary(SyncLibrariesModel::record(4, "Delta Two", {}));
    libraries.setSynced({1, 2, 3, 4});

    ASSERT_NO_FATAL_FAILURE(runLibraryPhase());
    EXPECT_EQ(phase->calls(), std::vector<std::string>{"librariesDone"});

    // Encrypted at rest: only the gateway reads the list back.
    ASSERT_TRUE(boost::filesystem::exists(source->getLibrariesPath()));
    // A readable title in the raw bytes would mean the list was stored as plain text. The
    // existence check above matters, as a missing file would pass this line too.
    EXPECT_EQ(rawBytes(source->getLibrariesPath()).find("Zeta"), std::string::npos);
    EXPECT_EQ(JsonFile(source->getLibrariesPath(), Zyr::Crypto::KeyType::NodeState).readArray().size(), 4u);

    // Multi-byte UTF-8 before ASCII; otherwise case-insensitive, prefix first.
    EXPECT_EQ(rootChildren(),
              (std::vector<std::string>{"BrowseRoot-0", "Library-3", "Library-2", "Library-4", "Library-1"}));
    EXPECT_EQ(childrenOf(NodeID::makeLibraryNodeID(2)),
              (std::vector<std::string>{"ChannelNode-21", "ChannelNode-22", "ChannelNode-21"}));
    // An empty vector, not "unresolved": a library without nodes must still be found by the node
    // factory.
    EXPECT_EQ(childrenOf(NodeID::makeLibraryNodeID(4)), std::vector<std::string>{});
    EXPECT_EQ(NodeFactory::sharedInstance().getNode(NodeID::makeLibraryNodeID(3))->getTitle(), "\xC3\x89" "clair");
}

TEST_F(SyncLibrariesLoopbackTest, ALibraryTooLargeListsOnlyWhatTheDeviceHoldsAndHearsOfItsUpdatedChildren)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // Only node 51 is put into the node index. Node 52 stays unknown to the device, which is what
    // makes the two children of the large library differ below.
    index(51, "Plan.pdf");
    nlohmann::json record = nlohmann::json::parse(SyncLibrariesModel::record(5, "Archive", {51, 52}));
    record["tooLarge"] = true;
    record["sizeKnown"] = true;
    libraries.setLibrary(record.dump());
    libraries.setLibrary(SyncLibrariesModel::record(6, "Forms", {61}, "FORM"));
    libraries.setSynced({5, 6});
    ASSERT_NO_FATAL_FAILURE(runLibraryPhase());

    EXPECT_EQ(childrenOf(NodeID::makeLibraryNodeID(5)), std::vector<std::string>{"ChannelNode-51"});
    // A form library is listed under the root and found by value, but lists
    // no children here.
    EXPECT_EQ(rootChildren(), (std::vector<std::string>{"BrowseRoot-0", "Library-5", "FormLibrary-6"}));
    EXPECT_EQ(source->listChildrenFor(*NodeID::makeFormLibraryNodeID(6))->size(), 0u);
    // The look-up asks for a plain library identity with the value 6 and gets the form library:
    // the value decides, and the node keeps its own type.
    EXPECT_EQ(source->getNode(*NodeID::makeLibraryNodeID(6))->getID().toString(), "FormLibrary-6");

    // The node index tells the library when a child of it changes.
    LibraryAnnouncements announcements;
    // Created after the first phase, so that only the update of node 51 below can add to the log
    // lines and announcements counted.
    CoreLogCapture log;
    index(51, "Plan v2.pdf");
    ASSERT_TRUE(pumpMainLoopUntil([&] { return announcements.count("invalidated Library-5") == 1; }, 30s));
    EXPECT_EQ(log.matching("as it's child ChannelNode-51 has been updated").size(), 1u);
}

TEST_F(SyncLibrariesLoopbackTest, ALibraryTheServerDroppedIsDeletedOnceAndItsOldNodeStillAnnounced)
{
    ASSERT_NO_FATAL_FAILURE(start());
    libraries.setLibrary(SyncLibrariesModel::record(1, "Alpha", {11, 12}));
    libraries.setLibrary(SyncLibrariesModel::record(2, "Beta", {21}));
    libraries.setSynced({1, 2});
    ASSERT_NO_FATAL_FAILURE(runLibraryPhase());
    EXPECT_EQ(childrenOf(NodeID::makeLibraryNodeID(1)), (std::vector<std::string>{"ChannelNode-11", "ChannelNode-12"}));

    LibraryAnnouncements announcements;
    libraries.dropLibrary(1);
    ASSERT_NO_FATAL_FAILURE(runLibraryPhase());
    ASSERT_TRUE(pumpMainLoopUntil([&] { return announcements.count("deleted Library-1") == 1; }, 30s));
    // Waiting for the first deletion is not enough to prove there is only one. Draining the queues
    // lets a late second announcement arrive before the exact counts are checked.
    ASSERT_TRUE(drainNamedQueues());
    EXPECT_EQ(announcements.count("deleted Library-1"), 1);
    EXPECT_EQ(announcements.count("deleted Library-2"), 0);
    EXPECT_EQ(announcements.count("properties Library-1"), 1);
    // A lower bound, unlike the exact counts around it: the dropped library's children may be
    // invalidated more than once without failing the test.
    EXPECT_GE(announcements.count("invalidated Library-1"), 1);
    // Node 21 belongs to the library that stays. It is announced once by the second phase,
    // although nothing about it changed on the server.
    EXPECT_EQ(announcements.count("properties ChannelNode-21"), 1);
    EXPECT_EQ(rootChildren(), (std::vector<std::string>{"BrowseRoot-0", "Library-2"}));
    EXPECT_EQ(phase->calls(), (std::vector<std::string>{"librariesDone", "librariesDone"}));
}

TEST_F(SyncLibrariesLoopbackTest, AnAnswerThatIsNoJsonIsRemovedAndThePreviousListStays)
{
    ASSERT_NO_FATAL_FAILURE(start());
    libraries.setLibrary(SyncLibrariesModel::record(1, "Alpha", {11}));
    libraries.setSynced({1});
    ASSERT_NO_FATAL_FAILURE(runLibraryPhase());

    CoreLogCapture log;
    LibraryAnnouncements announcements;
    // Status 200 makes this a successful transfer whose content cannot be parsed. That is why the
    // phase still ends with "librariesDone", while the file with the unusable content is removed.
    libraries.scriptListReplies({Reply::text(200, "<html>maintenance</html>", {{"Content-Type", "text/html"}})});
    ASSERT_NO_FATAL_FAILURE(runLibraryPhase());
    EXPECT_EQ(phase->calls(), (std::vector<std::string>{"librariesDone", "librariesDone"}));
    const std::string removing = "Error loading libraries from " + source->getLibrariesPath().string() + " - removing";
    EXPECT_EQ(log.matching(removing).size(), 1u);
    EXPECT_FALSE(boost::filesystem::exists(source->getLibrariesPath()));
    // The file is gone at this point, so this list can only come from the libraries held in
    // memory.
    EXPECT_EQ(rootChildren(), (std::vector<std::string>{"BrowseRoot-0", "Library-1"}));
    ASSERT_TRUE(drainNamedQueues());
    // Checked after the queues are drained, since an absent announcement proves nothing while work
    // is still queued.
    EXPECT_EQ(announcements.count("deleted Library-1"), 0);
}

TEST_F(SyncLibrariesLoopbackTest, ANotModifiedAnswerEndsThePhaseWithTheListHeld)
{
    ASSERT_NO_FATAL_FAILURE(start());
    libraries.setLibrary(SyncLibrariesModel::record(1, "Alpha", {11}));
    libraries.setSynced({1});
    ASSERT_NO_FATAL_FAILURE(runLibraryPhase());
    const std::string fileBefore = rawBytes(source->getLibrariesPath());

    libraries.scriptListReplies({Reply::text(304, "")});
    ASSERT_NO_FATAL_FAILURE(runLibraryPhase());
    EXPECT_EQ(phase->calls(), (std::vector<std::string>{"librariesDone", "librariesDone"}));
    // Compares the encrypted bytes, so the empty body of the 304 answer must not have replaced the
    // stored list.
    EXPECT_EQ(rawBytes(source->getLibrariesPath()), fileBefore);
    EXPECT_EQ(rootChildren(), (std::vector<std::string>{"BrowseRoot-0", "Library-1"}));
}

TEST_F(SyncLibrariesLoopbackTest, ASecondRequestWhileOneIsPendingSendsNothing)
{
    ASSERT_NO_FATAL_FAILURE(start());
    libraries.setLibrary(SyncLibrariesModel::record(1, "Alpha", {11}));
    libraries.setSynced({1});
    CoreLogCapture log;
    const std::size_t before = phase->count("librariesDone");
    const SyncLibrariesImplPtr target = source;
    const boost::shared_ptr<SyncController> controller = phase;
    // Both on the serial queue that completes requests: the first is still
    // pending when the second comes.
    WorkQueue::sharedInstance().performOnMainWorkerThread([target, controller] {
        target->sync(controller);
        target->requestLibraries();
    });
    ASSERT_TRUE(pumpMainLoopUntil([&] { return phase->count("librariesDone") == before + 1; }, 30s));
    // One request reached the server although two were asked for. The second call is refused with
    // an ERROR log line and does not disturb the phase, which still ends once.
    EXPECT_EQ(libraries.listRequests(), 1);
    const auto pending = log.matching("called requestLibraries() while a librariesRequest(");
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].level, "ERROR");

    // Shows that the pending state is cleared when a request completes: this call does send. It
    // has no controller to report to, so the test waits for the server's request count instead of
    // a phase outcome.
    source->requestLibraries();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return libraries.listRequests() == 2; }, 30s));
    ASSERT_TRUE(drainNamedQueues());
    EXPECT_EQ(log.matching("called requestLibraries() while a librariesRequest(").size(), 1u);
}

TEST_F(SyncLibrariesLoopbackTest, AServerThatFailsMidRequestLeavesFileAndListAsTheyWere)
{
    ASSERT_NO_FATAL_FAILURE(start());
    libraries.setLibrary(SyncLibrariesModel::record(1, "Alpha", {11}));
    libraries.setLibrary(SyncLibrariesModel::record(2, "Beta", {21}));
    libraries.setSynced({1, 2});
    ASSERT_NO_FATAL_FAILURE(runLibraryPhase());
    const std::string fileBefore = rawBytes(source->getLibrariesPath());
    const std::vector<std::string> held = librariesHeld();
    ASSERT_EQ(held, (std::vector<std::string>{"Library-1", "Library-2"}));

    // The server would now answer an empty list: a broken answer of it must
    // not read as "no libraries".
    libraries.setSynced({});
    // The whole body would be a valid empty array followed by blanks. Only the early close makes
    // it a failure, so taking the part that arrived for a full answer would wipe both libraries.
    Reply cutOff = Reply::text(200, "[]                    ", {{"Content-Type", "application/json"}});
    cutOff.closeAfter = 1;
    Reply dropped;
    dropped.closeWithoutAnswer = true;
    struct Fault {
        const char* name;
        std::function<void()> arrange;
    };
    // The stopped server comes last because it stays stopped until after the loop; the scripted
    // replies before it need a server that accepts connections. The lambdas capture locals by
    // reference and are run only within this test.
    const std::vector<Fault> faults{
        {"body cut off", [&] { libraries.scriptListReplies({cutOff}); }},
        {"connection dropped", [&] { libraries.scriptListReplies({dropped}); }},
        {"unavailable", [&] { libraries.scriptListReplies({Reply::text(503, "Service Unavailable")}); }},
        {"server stopped", [&] { server.stopListening(); }},
    };
    LibraryAnnouncements announcements;
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        fault.arrange();
        // Taken anew for each fault, so that every round must add exactly one failure and cannot
        // pass on one from an earlier round.
        const std::size_t failedBefore = phase->count("librariesFailed");
        ASSERT_NO_FATAL_FAILURE(runLibraryPhase());
        EXPECT_EQ(phase->count("librariesFailed"), failedBefore + 1);
        EXPECT_EQ(rawBytes(source->getLibrariesPath()), fileBefore);
        EXPECT_EQ(librariesHeld(), held);
    }
    server.resumeListening();
    ASSERT_TRUE(drainNamedQueues());
    EXPECT_EQ(announcements.count("deleted Library-1"), 0);
    EXPECT_EQ(announcements.count("deleted Library-2"), 0);
    // The one success is the phase before the faults. None of the four may be reported as done.
    EXPECT_EQ(phase->count("librariesDone"), 1u);
}

TEST_F(SyncLibrariesLoopbackTest, ALibraryPhaseWithoutAServerFails)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // Holds the source beyond the life of its store. The member is set again after the store is
    // closed because runLibraryPhase() works on that member.
    const SyncLibrariesImplPtr orphan = source;
    CoreLogCapture log;
    closeStore();
    source = orphan;
    ASSERT_NO_FATAL_FAILURE(runLibraryPhase());
    EXPECT_EQ(phase->calls(), std::vector<std::string>{"librariesFailed"});
    EXPECT_EQ(log.matching("Could not get the Server in requestLibraries()").size(), 1u);
    // The phase fails before anything is sent, so the failure comes from the source itself and not
    // from an answer of the server.
    EXPECT_EQ(libraries.listRequests(), 0);
}

TEST_F(SyncLibrariesLoopbackTest, TakingALibraryOffTheDeviceAsksForASyncThatBringsTheChange)
{
    ASSERT_NO_FATAL_FAILURE(start());
    libraries.setLibrary(SyncLibrariesModel::record(31, "Handbooks", {311, 312}));
    libraries.setSynced({31});
    ASSERT_NO_FATAL_FAILURE(runLibraryPhase());
    ASSERT_TRUE(source->isLibrarySyncedToThisDevice(31));

    // The change goes to the server first, and the application's controller is then asked for a
    // sync. That request is only recorded here, so no library phase runs until the test starts
    // one.
    source->setSyncLibraryToDevice(31, false);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return appController->count("syncRequested(false)") == 1; }, 30s));
    const std::vector<std::string> bodies = libraries.statusChangeBodies();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(bodies[0]), (nlohmann::json{{"libraryId", 31}, {"shouldSync", false}}));
    // The model notes one deletion for each channel node of library 31, in the order of its list.
    EXPECT_EQ(libraries.journal(),
              (std::vector<SyncLibrariesModel::Change>{{311, "delete"}, {312, "delete"}}));
    // Only the library sync changes what the device holds.
    EXPECT_TRUE(source->isLibrarySyncedToThisDevice(31));
    // This phase fetches the list again, now without library 31, and only then does the device
    // stop counting it as synced.
    ASSERT_NO_FATAL_FAILURE(runLibraryPhase());
    EXPECT_FALSE(source->isLibrarySyncedToThisDevice(31));
}

TEST_F(SyncLibrariesLoopbackTest, LookUpsAnswerFromTheLibrariesHeld)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // Two nodes share one title, but only 51 is in a library. Node 70 is there for the look-up by
    // name further down.
    index(51, "Plan.pdf");
    index(70, "Plan.pdf");
    libraries.setLibrary(SyncLibrariesModel::record(1, "Plans", {52, 51}, "DOCUMENT", "uuid-plans"));
    libraries.setLibrary(SyncLibrariesModel::record(51, "Fifty-one", {61}, "", "uuid-51"));
    libraries.setSynced({1, 51});
    ASSERT_NO_FATAL_FAILURE(runLibraryPhase());

    EXPECT_EQ(idTextsOf({source->findByUuid("uuid-plans")}), std::vector<std::string>{"Library-1"});
    EXPECT_FALSE(source->findByUuid("uuid-none"));
    ASSERT_TRUE(source->getLibraryDTO(NodeID::makeLibraryNodeID(1)));
    EXPECT_EQ(source->getLibraryDTO(NodeID::makeLibraryNodeID(1))->getName(), "Plans");
    // Compares the pointers, so the look-up by number and the one by identity must lead to the
    // same object and not to two equal copies.
    EXPECT_EQ(source->getLibraryDTO(1), source->getLibraryDTO(NodeID::makeLibraryNodeID(1)));
    EXPECT_FALSE(source->getLibraryDTO(99));
    EXPECT_FALSE(source->getLibraryDTO(NodeIDPtr()));

    // The library identity 51 and the channel node 51 have the same value.
    EXPECT_EQ(idTextsOf(*source->librariesContainingRootSyncNode(NodeID::makeLibraryNodeID(51))),
              std::vector<std::string>{"Library-1"});
    EXPECT_EQ(idTextsOf(*source->librariesContainingRootSyncNode(NodeID::makeChannelNodeID(51))),
              std::vector<std::string>{"Library-1"});
    // No library lists node 70. It is matched through its title "Plan.pdf", which is also the
    // title of node 51 in library 1; node 52, listed before 51, is not in the index and must not
    // stop the search.
    EXPECT_EQ(idTextsOf({source->libraryContainingRootNodeByNameMatch(NodeID::makeChannelNodeID(70))}),
              std::vector<std::string>{"Library-1"});

    // Channel node 1 has the same value as library 1 but is no library identity, so nothing is
    // found. The next line covers a proper library identity that is not held.
    EXPECT_FALSE(source->findFileInLibrary(NodeID::makeChannelNodeID(1), "Plan.pdf"));
    EXPECT_FALSE(source->findFileInLibrary(NodeID::makeLibraryNodeID(99), "Plan.pdf"));
}

// ------------------------------------------------------------- legacy import

namespace {

class LegacyLibrariesLoopbackTest : public SyncLibrariesLoopbackTest {
protected:
    // Logs in, then closes the store so the test can lay out its folder with
    // the login's keys.
    void startClosed()
    {
        ASSERT_NO_FATAL_FAILURE(start());
        source.reset();
        closeStore();
    }

    boost::filesystem::path legacyPath() const { return storeFolder / "Libraries.txt"; }

    void writeArchive(const OlderVersionLibraries& older) const
    {
        // Written with the same kind of key as the current list, so the import has to decrypt the
        // file before Boost can read the archive.
        LocalStorage().openWriteArchive(Zyr::Crypto::KeyType::NodeState, legacyPath(),
                                        [&older](boost::archive::text_oarchive& archive) { archive << older; });
    }

    // Builds a node with a title and child identities only, without a server record behind it.
    // That is why the import test finds no DTO for these libraries.
    static NodePtr archivedLibrary(NodeID::value_t id, const std::string& title,
                                   const std::vector<NodeID::value_t>& children)
    {
        const NodePtr node = boost::make_shared<Node>(*NodeID::makeLibraryNodeID(id), title);
        for (NodeID::value_t child : children) {
            node->addChild(NodeID::makeChannelNodeID(child));
        }
        return node;
    }
};

} // namespace

TEST_F(LegacyLibrariesLoopbackTest, TheArchiveOfAnOlderVersionIsImportedAndKept)
{
    ASSERT_NO_FATAL_FAILURE(startClosed());
    OlderVersionLibraries older;
    (*older.libraries)[NodeIDConcreteType<NodeIDTypes::Library_type>(7)] = archivedLibrary(7, "Old A", {71, 72});
    (*older.libraries)[NodeIDConcreteType<NodeIDTypes::Library_type>(8)] = archivedLibrary(8, "Old B", {81});
    ASSERT_NO_THROW(writeArchive(older));
    // Kept to compare with the file after the import, which must leave it byte for byte as it was.
    const std::string archived = rawBytes(legacyPath());

    // Created before the store is opened again, because the archive is loaded during opening and
    // the log line would otherwise be missed.
    CoreLogCapture log;
    ASSERT_NO_FATAL_FAILURE(reopenStore());
    EXPECT_EQ(rootChildren(), (std::vector<std::string>{"BrowseRoot-0", "Library-7", "Library-8"}));
    EXPECT_EQ(childrenOf(NodeID::makeLibraryNodeID(7)), (std::vector<std::string>{"ChannelNode-71", "ChannelNode-72"}));
    EXPECT_EQ(childrenOf(NodeID::makeLibraryNodeID(8)), std::vector<std::string>{"ChannelNode-81"});
    // The libraries can be listed and opened, but the archive holds nodes and no DTOs. These only
    // come with a sync from the server.
    EXPECT_FALSE(source->getLibraryDTO(7));
    EXPECT_FALSE(source->getLibraryDTO(8));
    const auto loaded = log.matching("Loaded 2 libraries.");
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].level, "DEBUG");
    EXPECT_NE(source->getChildListExpiryFor(*MenuSource::getLibraryRootID(), {}), Time::SteadyTimePoint());
    // Neither rewritten nor removed.
    EXPECT_EQ(rawBytes(legacyPath()), archived);
    EXPECT_FALSE(boost::filesystem::exists(storeFolder / "Libraries.json"));

    // The first library sync replaces the imported list and announces what
    // the server no longer has.
    LibraryAnnouncements announcements;
    // Library 7 is in both lists and gets new content, 73 in place of 71 and 72. Library 8 is only
    // in the imported list and must be announced as deleted.
    libraries.setLibrary(SyncLibrariesModel::record(7, "New A", {73}));
    libraries.setSynced({7});
    ASSERT_NO_FATAL_FAILURE(runLibraryPhase());
    ASSERT_TRUE(pumpMainLoopUntil([&] { return announcements.count("deleted Library-8") == 1; }, 30s));
    EXPECT_EQ(childrenOf(NodeID::makeLibraryNodeID(7)), std::vector<std::string>{"ChannelNode-73"});
    EXPECT_TRUE(boost::filesystem::exists(legacyPath()));
}

TEST_F(LegacyLibrariesLoopbackTest, WithBothFilesTheArchiveIsNotRead)
{
    ASSERT_NO_FATAL_FAILURE(startClosed());
    // A stored list is a JSON array of records, here built by hand with one record so that no sync
    // is needed.
    const std::string list = "[" + SyncLibrariesModel::record(3, "Current", {31}) + "]";
    LocalStorage().openWrite(Zyr::Crypto::KeyType::NodeState, storeFolder / "Libraries.json",
                             [&list](OutputStreamPtr stream) { stream->get() << list; });
    // Read, this archive would be deleted.
    LocalStorage().openWrite(Zyr::Crypto::KeyType::NodeState, legacyPath(),
                             [](OutputStreamPtr stream) { stream->get() << "not an archive"; });
    CoreLogCapture log;
    ASSERT_NO_FATAL_FAILURE(reopenStore());
    EXPECT_EQ(rootChildren(), (std::vector<std::string>{"BrowseRoot-0", "Library-3"}));
    EXPECT_TRUE(boost::filesystem::exists(legacyPath()));
    EXPECT_TRUE(log.matching("Error loading libraries from").empty());
}

TEST_F(LegacyLibrariesLoopbackTest, AnArchiveThatDoesNotLoadIsLoggedAndRemovedWithoutStoppingTheStore)
{
    // The flag removable says whether the file can be deleted, and thereby whether the path should
    // still exist after the store was opened.
    struct Case {
        const char* name;
        std::function<void(const boost::filesystem::path&)> lay;
        bool removable;
    };
    const std::vector<Case> cases{
        {"corrupt archive",
         [](const boost::filesystem::path& path) {
             LocalStorage().openWrite(Zyr::Crypto::KeyType::NodeState, path, [](OutputStreamPtr stream) {
                 // Starts like a Boost text archive, whose signature is written with its length,
                 // 22 characters, in front. The content breaks off after the header, so reading it
                 // fails.
                 stream->get() << "22 serialization::archive 17 x";
             });
         },
         true},
        // A folder with content: neither read nor deleted, also for root.
        {"archive that cannot be deleted",
         [](const boost::filesystem::path& path) {
             // A folder stands where the file is expected, and the folder inside it keeps a plain,
             // non-recursive remove from deleting it.
             boost::filesystem::create_directories(path / "held");
         },
         false},
    };
    ASSERT_NO_FATAL_FAILURE(startClosed());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous round left, including a folder with content, which is why
        // remove_all is used. On the first round there is nothing to remove, and that is no error.
        boost::filesystem::remove_all(legacyPath());
        c.lay(legacyPath());
        CoreLogCapture log;
        ASSERT_NO_FATAL_FAILURE(reopenStore());
        // The line is logged once in both cases, as it announces the attempt. Whether the removal
        // worked is checked by the next line.
        EXPECT_EQ(log.matching("Error loading libraries from " + legacyPath().string() + " - removing").size(), 1u);
        EXPECT_EQ(boost::filesystem::exists(legacyPath()), !c.removable);
        EXPECT_EQ(rootChildren(), std::vector<std::string>{"BrowseRoot-0"});
        EXPECT_TRUE(source->allLibs()->empty());
    }
}
