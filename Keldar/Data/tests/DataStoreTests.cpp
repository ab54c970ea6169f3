// The data store over real folders in a scratch data home, with doubles of
// the components whose subsystems this program declares only, the real
// bridge delegate node source and saved UI state, and encryption on through
// a loaded key list.

#include "Keldar/Data/DataStoreImpl.h"

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeSource/BridgeDelegateNodeSource.h"
#include "Keldar/Data/tests/DataStoreDoubles.h"
#include "Keldar/Data/tests/NodeIDLists.h"
#include "Keldar/Data/tests/TextFileQueueTestSupport.h"
#include "Keldar/Security/tests/FakeKeyList.h"
#include "Keldar/ServerConfig.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/tests/TestApplication.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/VersionNumber.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <boost/exception/get_error_info.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using VelmorTest::CoreLogCapture;
using VelmorTest::DataStoreJournal;
using VelmorTest::DataStoreJournalPtr;
using VelmorTest::FakeKeyList;
using VelmorTest::FakeServer;
using VelmorTest::TestApplication;
using VelmorTest::TestServer;
using VelmorTest::idTexts;
using VelmorTest::listOf;
namespace fs = boost::filesystem;

namespace {

using LocalStoreDouble = VelmorTest::LocalNodesDouble;

// Each test gets its own scratch folder, journal and two fake servers. These members exist before
// SetUp runs and outlast TearDown, so the folder and journal are still there while the
// application's settings are being cleared.
class DataStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        // The key list, the application's server and the makers are shared by the whole process,
        // so whatever is set here has to be undone in TearDown.
        TestApplication::instance().setKeyList(boost::make_shared<FakeKeyList>(true));
        TestApplication::instance().setServer(encryptingServer);
        // The makers are static, so every store made after this line gets doubles that write to
        // this test's journal. They must be set before a store is initialised.
        DataStoreImpl::setMakers(VelmorTest::doubleMakers(journal));
    }
    void TearDown() override
    {
        // Putting the default makers back keeps a later test from building components that write
        // into the journal of a finished one.
        DataStoreImpl::setMakers(DataStoreImpl::defaultMakers());
        TestApplication::instance().setLocalDataStore({});
        TestApplication::instance().setServer({});
        TestApplication::instance().setKeyList({});
    }

    // Only constructs the store. That alone creates the base folder, and throws for an unusable
    // id. The empty connection means there is no node-viewed handler to disconnect.
    boost::shared_ptr<DataStoreImpl> makeStore(const std::string& databaseID = "7f3e2a", bool withoutSync = false)
    {
        return boost::make_shared<DataStoreImpl>(server, databaseID, boost::signals2::connection(), withoutSync);
    }

    // Kept apart from makeStore so that a test can arrange a failing component, or start a log
    // capture, between construction and init.
    boost::shared_ptr<DataStoreImpl> initialisedStore(const std::string& databaseID = "7f3e2a", bool withoutSync = false)
    {
        auto store = makeStore(databaseID, withoutSync);
        store->init();
        return store;
    }

    template <class T>
    static boost::shared_ptr<T> as(const boost::shared_ptr<Zyr::Component>& component)
    {
        return boost::dynamic_pointer_cast<T>(component);
    }

    // Picks the journal lines that begin with the prefix, in the order they were written, so the
    // result serves for counting as well as for checking order.
    std::vector<std::string> journalWith(const std::string& prefix) const
    {
        std::vector<std::string> lines;
        for (const auto& line : journal->calls()) {
            // Searching backwards from position 0 can match only at the start, which makes this a
            // starts-with test: "init " takes "init NodeIndex" but not a line with "init " further
            // in.
            if (line.rfind(prefix, 0) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    VelmorTest::TempDir folder;
    // The application is given this server, while the stores are given the separate one below.
    // Changing the version on one does not affect the other.
    boost::shared_ptr<FakeServer> encryptingServer = FakeServer::withDeviceEncryption(true);
    boost::shared_ptr<TestServer> server = boost::make_shared<TestServer>();
    DataStoreJournalPtr journal = boost::make_shared<DataStoreJournal>();
};

} // namespace

TEST_F(DataStoreTest, TheBasePathIsTheDatabaseIdWithV5BelowTheRootAndIsReused)
{
    const fs::path expected = DataPaths::getDataStorePath() / "7f3e2av5";
    EXPECT_EQ(DataStoreImpl::getBasePath("7f3e2a"), expected);
    // Asking the static function for a path must not create anything; the folder appears only when
    // a store is constructed below.
    EXPECT_FALSE(fs::exists(expected));

    const auto first = makeStore();
    EXPECT_EQ(first->getBasePath(), expected);
    EXPECT_TRUE(fs::is_directory(expected));
    VelmorTest::writeFile(expected / "left.txt", "kept");

    // Opening the same id again must take over the existing folder without emptying it, or a
    // restart would lose the data already stored.
    const auto second = makeStore();
    EXPECT_EQ(VelmorTest::readFile(expected / "left.txt"), "kept");
}

TEST_F(DataStoreTest, IdsThatWouldNameAnotherFolderAreRefused)
{
    // The explicit length of 3 matters: without it the literal would end at the zero byte and
    // become "a", a usable id. The last entry, 201 characters, is one more than the longest id
    // accepted further down.
    const std::vector<std::string> refused{"",         "../../x", "a/b",     "/abs",   std::string("a\0b", 3),
                                           "tab\there", "line\n", "del\x7f", std::string(201, 'a')};
    for (const std::string& id : refused) {
        EXPECT_THROW(DataStoreImpl::getBasePath(id), DataStoreImpl::DataStoreImplException) << id;
        EXPECT_THROW(makeStore(id), DataStoreImpl::DataStoreImplException) << id;
    }
    // "../../x" with the suffix would become a folder named xv5 outside the store root, so these
    // places are checked for it.
    EXPECT_FALSE(fs::exists(folder / "data" / "xv5"));
    EXPECT_FALSE(fs::exists(folder / "xv5"));
    // The refusal comes before any folder is made, so even the root is still absent after all
    // these attempts.
    EXPECT_FALSE(fs::exists(DataPaths::getDataStorePath()));

    // These sit just inside the rules: "..x" begins with dots but has no separator, so it stays
    // one plain name, and 200 characters is still accepted.
    for (const std::string& id : {std::string("..x"), std::string(200, 'b'), std::string("DB-9_z.q")}) {
        EXPECT_EQ(DataStoreImpl::getBasePath(id), DataPaths::getDataStorePath() / (id + "v5"));
    }
}

TEST_F(DataStoreTest, ThePolicyFileOfAnUnusableIdIsNotWritten)
{
    const ServerConfigPtr config = ServerConfig::make(ServerAddress::make("https://velmor.example"));
    // Setting the id does not fail here; it is refused only when a path has to be built from it
    // during the save.
    config->setDatabaseID("../../x");
    CoreLogCapture capture;
    // The refusal must not reach the caller. It is caught and logged once, and an exception
    // escaping from here would fail the test.
    config->saveSecurityPolicy(SecurityPolicy::make(), "");
    EXPECT_EQ(capture.matching("Unexpected exception saving security policy").size(), 1u);
    EXPECT_FALSE(fs::exists(DataPaths::getDataStorePath() / "../../xv5"));
    EXPECT_FALSE(fs::exists(DataPaths::getConfigPath().parent_path() / "xv5"));
}

TEST_F(DataStoreTest, TheNodeIndexStartsFirstAndAnswersChannelNodesFirst)
{
    const auto localStore = boost::make_shared<LocalStoreDouble>();
    TestApplication::instance().setLocalDataStore(localStore);
    const auto store = initialisedStore();

    const std::vector<std::string> inits = journalWith("init ");
    ASSERT_FALSE(inits.empty());
    EXPECT_EQ(inits.front(), "init NodeIndex");
    // The order of the init lines alone would not show that the index was already registered when
    // the others started, so no line may carry this mark.
    for (const std::string& line : inits) {
        EXPECT_EQ(line.find("(index unregistered)"), std::string::npos) << line;
    }
    // The editing manager loads once, after every component started.
    const std::vector<std::string> calls = journal->calls();
    ASSERT_EQ(journalWith("EditingManager.load").size(), 1u);
    EXPECT_EQ(calls.back(), "EditingManager.load");

    const NodeFactoryPtr factory = store->getNodeFactory();
    const auto index = boost::dynamic_pointer_cast<VelmorTest::NodeIndexDouble>(store->getNodeIndex());
    ASSERT_TRUE(index);
    const BridgeDelegateNodeSourcePtr bridge = store->getBridgeDelegateNodeSource();
    ASSERT_TRUE(bridge);

    // A channel node both know: the index's node and children come first.
    const NodeIDPtr channel = NodeID::makeChannelNodeID(5);
    const auto indexNode = boost::make_shared<Node>(*channel, "from the index");
    index->putNode(indexNode);
    // Both sources get different children for the same channel, so the merged list below shows
    // which source was asked first.
    index->putChildren(channel, listOf({NodeID::makeChannelNodeID(51), NodeID::makeChannelNodeID(52)}));
    bridge->addNode(boost::make_shared<Node>(*channel, "from the bridge"));
    bridge->setChildren(channel, listOf({NodeID::make(NodeClasses::CompoundFileMember, 1)}));
    // This compares pointers, so it holds only if the factory returns the index's very object and
    // not the bridge's node with the same id.
    EXPECT_EQ(factory->getNode(channel), indexNode);
    // A node lookup stops at the first source that knows the id, but children are gathered from
    // all of them: 51 and 52 from the index, then member 1 from the bridge.
    EXPECT_EQ(idTexts(factory->generateChildrenFor(*channel)),
              idTexts(listOf({NodeID::makeChannelNodeID(51), NodeID::makeChannelNodeID(52),
                              NodeID::make(NodeClasses::CompoundFileMember, 1)})));

    // A local file: the bridge source answers before the application's store.
    const NodeIDPtr shared = NodeID::make(NodeClasses::LocalFile, 8);
    // Id 8 is known to both sources and shows the order; id 9 is known only to the local store and
    // shows that a miss in the bridge source falls through to it.
    const NodeIDPtr localOnly = NodeID::make(NodeClasses::LocalFile, 9);
    const auto bridgeLocal = boost::make_shared<Node>(*shared, "bridge copy");
    bridge->addNode(bridgeLocal);
    localStore->nodes = {boost::make_shared<Node>(*shared, "local copy"), boost::make_shared<Node>(*localOnly, "local")};
    EXPECT_EQ(factory->getNode(shared), bridgeLocal);
    EXPECT_EQ(factory->getNode(localOnly), localStore->nodes[1]);

    // The annotation manager got the store's folder.
    const auto annotations = boost::dynamic_pointer_cast<VelmorTest::DocumentAnnotationManagerDouble>(
        store->getDocumentAnnotationManager());
    ASSERT_TRUE(annotations);
    // Proves that the store passes on its own folder, so annotations land below the same database
    // id.
    EXPECT_EQ(annotations->basePath, store->getBasePath());
    EXPECT_TRUE(store->getSavedUIState());
    EXPECT_TRUE(store->getSyncController());
}

TEST_F(DataStoreTest, GetNodeFactoryAnswersWhicheverFactoryIsInstalled)
{
    const auto first = initialisedStore("first");
    // Holding this pointer keeps the first factory alive, so the inequality below cannot fail
    // merely because a new factory reuses its address.
    const NodeFactoryPtr firstFactory = first->getNodeFactory();
    EXPECT_EQ(firstFactory, NodeFactory::sharedPtr());

    const auto second = initialisedStore("second");
    EXPECT_NE(second->getNodeFactory(), firstFactory);
    // Initialising the second store replaces the factory for the whole process, and the first
    // store's getter follows it. Callers therefore can't take the result as belonging to the store
    // they asked.
    EXPECT_EQ(first->getNodeFactory(), second->getNodeFactory());
    EXPECT_EQ(first->getNodeFactory(), NodeFactory::sharedPtr());
}

TEST_F(DataStoreTest, WithoutASyncControllerNothingIsAborted)
{
    const auto store = initialisedStore("7f3e2a", true);
    // Caught by hand because the details attached to the exception are checked, not just its type.
    try {
        store->getSyncController();
        ADD_FAILURE() << "no sync controller expected";
    } catch (const DataStoreImpl::MemberNotInitialized& e) {
        // No text; where it was thrown.
        EXPECT_STREQ(e.what(), "");
        // Has to be an assertion that stops the test, since the next check dereferences this
        // pointer.
        ASSERT_NE(boost::get_error_info<boost::throw_function>(e), nullptr);
        EXPECT_NE(std::string(*boost::get_error_info<boost::throw_function>(e)).find("getSyncController"),
                  std::string::npos);
        EXPECT_NE(boost::get_error_info<boost::throw_file>(e), nullptr);
        EXPECT_NE(boost::get_error_info<boost::throw_line>(e), nullptr);
    }
    EXPECT_TRUE(journalWith("init SyncController").empty());
    store->shutdown();
    // The dot in the prefix selects calls made on the controller, such as
    // "SyncController.abortSync", whereas the check before shutdown looked for its init line.
    EXPECT_TRUE(journalWith("SyncController.").empty());
}

TEST_F(DataStoreTest, ShutdownUnregistersAndReleasesAllButThreeComponents)
{
    const auto localStore = boost::make_shared<LocalStoreDouble>();
    const NodeIDPtr localFile = NodeID::make(NodeClasses::LocalFile, 3);
    localStore->nodes = {boost::make_shared<Node>(*localFile, "local")};
    TestApplication::instance().setLocalDataStore(localStore);
    const auto store = initialisedStore();
    // Fetched before shutdown so that the same factory can be examined afterwards for listers the
    // store should have removed.
    const NodeFactoryPtr factory = store->getNodeFactory();
    const auto actions = store->getNodeActionManager();
    const auto dataFactory = store->getNodeDataFactory();
    const auto downloads = store->getDownloadQueue();
    ASSERT_TRUE(actions && dataFactory && downloads && store->getFormsSource());

    store->shutdown();

    // The sync is aborted before anything is unregistered or shut down.
    const std::vector<std::string> afterInit = journal->calls();
    const auto abort = std::find(afterInit.begin(), afterInit.end(), "SyncController.abortSync");
    ASSERT_NE(abort, afterInit.end());
    // The search covers only the lines before the abort and returns its end, the abort itself,
    // when none of them begins with "shutdown".
    EXPECT_EQ(std::find_if(afterInit.begin(), abort, [](const std::string& line) { return line.rfind("shutdown", 0) == 0; }),
              abort);
    // Every init line must be matched by a shutdown line, and that includes the three components
    // the store keeps.
    EXPECT_EQ(journalWith("shutdown ").size(), journalWith("init ").size());

    EXPECT_TRUE(store->isShutdown());
    // After shutdown the getters differ: these three throw, while the ones for the forms, bridge
    // and attachment sources return null. A caller has to be ready for the right one.
    EXPECT_THROW(store->getNodeIndex(), DataStoreImpl::MemberNotInitialized);
    EXPECT_THROW(store->getSavedUIState(), DataStoreImpl::MemberNotInitialized);
    EXPECT_THROW(store->getEditingManager(), DataStoreImpl::MemberNotInitialized);
    // These three are still handed out, as the same objects, although each has been shut down.
    // Code that asks late gets a stopped component instead of an exception.
    EXPECT_EQ(store->getNodeActionManager(), actions);
    EXPECT_EQ(store->getNodeDataFactory(), dataFactory);
    EXPECT_EQ(store->getDownloadQueue(), downloads);
    EXPECT_TRUE(actions->isShutdown() && dataFactory->isShutdown() && downloads->isShutdown());
    EXPECT_FALSE(store->getFormsSource());
    EXPECT_FALSE(store->getBridgeDelegateNodeSource());
    EXPECT_FALSE(store->getPdfAttachmentSource());

    // The factory keeps only the application's local store.
    EXPECT_TRUE(factory->getListersFor(NodeID::makeChannelNodeID(1)).empty());
    EXPECT_TRUE(factory->getListersFor(NodeID::make(NodeClasses::Search, 1)).empty());
    // The expected entry is cast to the lister base because the factory's list holds base
    // pointers, and the vectors are compared by address.
    EXPECT_EQ(factory->getListersFor(localFile),
              (std::vector<ChildLister*>{static_cast<ChildLister*>(localStore.get())}));
    EXPECT_EQ(factory->getNode(localFile), localStore->nodes[0]);
    EXPECT_FALSE(factory->getNode(NodeID::makeChannelNodeID(1)));
}

TEST_F(DataStoreTest, AFailedAbortIsLoggedAndShutdownGoesOn)
{
    const auto store = initialisedStore();
    boost::dynamic_pointer_cast<VelmorTest::SyncControllerDouble>(store->getSyncController())->abortFails = true;
    // Opened after init, so the single line expected below can come only from the shutdown.
    CoreLogCapture capture;
    store->shutdown();
    const auto lines = capture.matching("Error aborting sync for logout");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].channel, "Server");
    EXPECT_TRUE(store->isShutdown());
    EXPECT_EQ(journalWith("shutdown ").size(), journalWith("init ").size());
}

TEST_F(DataStoreTest, AFailedInitLeavesTheNewFactoryWithoutTheStoresComponents)
{
    // Must be set before init, which is when the doubles are started and the named one throws.
    journal->failingInit = "SearchFactory";
    const auto localStore = boost::make_shared<LocalStoreDouble>();
    TestApplication::instance().setLocalDataStore(localStore);
    const auto store = makeStore();
    CoreLogCapture capture;
    // The error is both logged and passed on to the caller, so a failed start can't go unnoticed.
    EXPECT_THROW(store->init(), std::runtime_error);

    const auto lines = capture.matching("Error loading data store");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].channel, "DataStore");
    EXPECT_EQ(lines[0].level, "ERROR");

    // The failed store's factory stays installed, holding none of its
    // components; those that had started are shut down again.
    const NodeFactoryPtr factory = NodeFactory::sharedPtr();
    const NodeIDPtr channel = NodeID::makeChannelNodeID(1);
    EXPECT_TRUE(factory->getListersFor(channel).empty());
    EXPECT_TRUE(factory->getListersFor(NodeID::make(NodeClasses::CompoundFileMember, 1)).empty());
    // Shows from behaviour, not just from the lister lists, that no component of the failed store
    // is still reached: a refresh would leave a line in the journal.
    factory->refreshNode(channel);
    EXPECT_TRUE(journalWith("refresh ").empty());
    EXPECT_FALSE(journalWith("shutdown NodeIndex").empty());
    std::vector<std::string> started;
    for (const std::string& line : journalWith("init ")) {
        // The failing component writes its init line before it throws, so it is left out of the
        // started ones. With init lines for two others and SearchFactory, two shutdowns would be
        // expected, not three.
        if (line != "init SearchFactory") {
            started.push_back(line.substr(5));
        }
    }
    EXPECT_EQ(journalWith("shutdown ").size(), started.size());
    EXPECT_TRUE(journalWith("EditingManager.load").empty());
}

TEST_F(DataStoreTest, WithoutAServerTheComponentsAreStillMade)
{
    const auto store = boost::make_shared<DataStoreImpl>(boost::shared_ptr<Server>(), "noserver",
                                                          boost::signals2::connection());
    // The capture begins after construction, so the one error is logged by init, which then
    // carries on and makes the components.
    CoreLogCapture capture;
    store->init();
    const auto lines = capture.onChannel("DataStore");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "ERROR");
    EXPECT_EQ(lines[0].message.rfind("Unexpectedly NULL", 0), 0u);
    EXPECT_TRUE(store->getNodeIndex());
    EXPECT_FALSE(store->getServer());
}

TEST_F(DataStoreTest, TheNodeViewedHandlerIsDisconnectedWhenTheStoreGoes)
{
    boost::signals2::signal<void()> viewed;
    int calls = 0;
    auto store = boost::make_shared<DataStoreImpl>(server, "viewed", viewed.connect([&calls] { ++calls; }));
    store->init();
    viewed();
    store->shutdown();
    viewed();
    // The emission after shutdown still counts, giving 2: shutdown leaves the handler connected,
    // and only the end of the store disconnects it.
    EXPECT_EQ(calls, 2);
    // This drops the test's own reference. If anything else still held the store, its destructor
    // would not run and the last emission would raise the count to 3.
    store.reset();
    viewed();
    EXPECT_EQ(calls, 2);
}

TEST_F(DataStoreTest, VerifyIndexAsksTheNodeIndex)
{
    const auto store = initialisedStore();
    const auto index = boost::dynamic_pointer_cast<VelmorTest::NodeIndexDouble>(store->getNodeIndex());
    EXPECT_TRUE(store->verifyIndex());
    index->consistent = false;
    EXPECT_FALSE(store->verifyIndex());
}

TEST_F(DataStoreTest, EachStoreNumbersItsBridgeMembersFromOne)
{
    const auto first = initialisedStore("first");
    const BridgeDelegateNodeSourcePtr firstBridge = first->getBridgeDelegateNodeSource();
    NodeIDListPtr members = boost::make_shared<NodeIDList>();
    for (int i = 0; i < 3; ++i) {
        members->push_back(firstBridge->makeCompoundFileMember("m", "text/plain", "/m", 1, 1)->getIDPtr());
    }
    // The members took 1 to 3 and the list takes the next number from the same sequence, hence 4.
    EXPECT_EQ(firstBridge->makeCompoundFileList("Attachments", members)->getID(),
              *NodeID::make(NodeClasses::CompoundFileMember, 4));
    first->shutdown();

    const auto second = initialisedStore("second");
    const BridgeDelegateNodeSourcePtr secondBridge = second->getBridgeDelegateNodeSource();
    members = boost::make_shared<NodeIDList>();
    for (int i = 0; i < 2; ++i) {
        members->push_back(secondBridge->makeCompoundFileMember("m", "text/plain", "/m", 1, 1)->getIDPtr());
    }
    const NodePtr list = secondBridge->makeCompoundFileList("Attachments", members);
    // Two members and then the list give 3. Had the numbering carried on from the first store, the
    // list would have been 7.
    EXPECT_EQ(list->getID(), *NodeID::make(NodeClasses::CompoundFileMember, 3));
    // Resolved and listed through the node factory.
    EXPECT_EQ(second->getNodeFactory()->getNode(list->getIDPtr()), list);
    EXPECT_EQ(idTexts(second->getNodeFactory()->generateChildrenFor(list->getID())), idTexts(members));
}

TEST_F(DataStoreTest, GettersOnOtherThreadsSeeAComponentOrNoneWhileTheStoreShutsDown)
{
    const auto store = initialisedStore();
    std::atomic<bool> done{false};
    std::atomic<int> answers{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 2; ++t) {
        readers.emplace_back([&] {
            while (!done.load()) {
                try {
                    // A null result is not counted as an answer, because this getter is expected
                    // either to return the index or to throw.
                    if (store->getNodeIndex()) {
                        ++answers;
                    }
                } catch (const DataStoreImpl::MemberNotInitialized&) {
                    ++answers;
                }
                // The results are ignored; the calls are there to run against the shutdown, which
                // releases some of these components.
                store->getFormsSource();
                store->getBridgeDelegateNodeSource();
                store->getNodeDataFactory();
            }
        });
    }
    // Waiting for more than ten answers makes sure the readers are running before the shutdown
    // begins.
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return answers.load() > 10; }));
    store->shutdown();
    const int atShutdown = answers.load();
    // Growth beyond the count taken after shutdown shows that the readers neither hang nor die
    // once the components are gone.
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return answers.load() > atShutdown + 10; }));
    // Must be set before joining, since the readers loop until they see it.
    done = true;
    for (auto& reader : readers) {
        reader.join();
    }
    EXPECT_THROW(store->getNodeIndex(), DataStoreImpl::MemberNotInitialized);
}

namespace {

// Adds an initialised store, its sync double and a progress stage shared with the doubles, and
// counts the sync requests and logouts that a rebuild causes.
class RebuildIndexTest : public DataStoreTest {
protected:
    void SetUp() override
    {
        // Has to come first, because it installs the doubles' makers and the scratch data home
        // that initialisedStore depends on.
        DataStoreTest::SetUp();
        EventBus::sharedInstance().subscribe([this](const EventPtr&) { ++syncRequests; }, kSyncRequestHandler,
                                             typeid(AppEvents::SyncRequested));
        store = initialisedStore();
        syncController = boost::dynamic_pointer_cast<VelmorTest::SyncControllerDouble>(store->getSyncController());
        // The doubles get the same stage that is passed to rebuildIndex, which lets them note how
        // far it had got when they were called.
        boost::dynamic_pointer_cast<VelmorTest::NodeIndexDouble>(store->getNodeIndex())->stage = stage;
        boost::dynamic_pointer_cast<VelmorTest::DownloadQueueDouble>(store->getDownloadQueue())->stage = stage;
        syncController->stage = stage;
        // At this point logoutsBefore is still 0, so the call returns the full count so far. Later
        // calls subtract it: with 2 logouts already there and one more added, the result is 3 - 2
        // = 1.
        logoutsBefore = logoutsProcessed();
    }
    void TearDown() override
    {
        // The handler captures this fixture and changes its counter, so it must be gone before the
        // fixture is.
        EventBus::sharedInstance().unsubscribe(kSyncRequestHandler);
        DataStoreTest::TearDown();
    }

    // Leaves out the lines that starting the store wrote, so a test can compare the calls of the
    // rebuild as one exact list.
    std::vector<std::string> rebuildJournal() const
    {
        std::vector<std::string> lines;
        for (const auto& line : journal->calls()) {
            if (line.rfind("init ", 0) != 0 && line != "EditingManager.load") {
                lines.push_back(line);
            }
        }
        return lines;
    }

    // Logouts handed to the application since the test began.
    int logoutsProcessed() const
    {
        int logouts = -logoutsBefore;
        for (const EventPtr& event : TestApplication::instance().processedEvents()) {
            logouts += boost::dynamic_pointer_cast<AppEvents::Logout>(event) ? 1 : 0;
        }
        return logouts;
    }

    static constexpr HandlerId kSyncRequestHandler = 733001;
    int logoutsBefore = 0;
    // Atomic because the request may be delivered on another thread; the tests wait for it and
    // don't expect it as soon as rebuildIndex returns.
    std::atomic<int> syncRequests{0};
    ProgressStagePtr stage = boost::make_shared<ProgressStage>("Rebuilding", ProgressStage::Processing);
    boost::shared_ptr<DataStoreImpl> store;
    boost::shared_ptr<VelmorTest::SyncControllerDouble> syncController;
};

} // namespace

TEST_F(RebuildIndexTest, ARebuildStepsTheStageAcksInFullAndRequestsOneSync)
{
    // 3.4.0 is accepted here and 3.3.7 is refused in the next test, so the lowest version that
    // allows a rebuild lies between them.
    server->setServerVersionNumber(VersionNumber::read("3.4.0"));
    // A batch an earlier run left is replaced by the full acknowledgement.
    {
        const SyncAckPtr earlier = syncController->ackQueue()->makeSyncAck();
        earlier->insert(NodeIDConcreteType<NodeIDTypes::ChannelNode_type>(41), "add", 410);
        earlier->enqueue(false);
    }
    store->rebuildIndex(stage);
    // The running sync is given up before the index is touched. The fractions show the stage
    // moving on by a quarter before each of the next three steps.
    EXPECT_EQ(rebuildJournal(), (std::vector<std::string>{"SyncController.abandonSync", "NodeIndex.rebuild at 0.25",
                                                          "DownloadQueue.resetDownloadQueue at 0.5",
                                                          "SyncController.makeSyncAck at 0.75"}));
    const fs::path queued = store->getBasePath() / "SyncAck" / "Queue";
    std::vector<nlohmann::json> batches;
    for (fs::directory_iterator it(queued), end; it != end; ++it) {
        batches.push_back(VelmorTest::readQueueBatch(it->path()));
    }
    // Exactly one batch may be left. The earlier one with node 41 must be gone, since the full
    // acknowledgement with its empty node list replaces it.
    EXPECT_EQ(batches, (std::vector<nlohmann::json>{
                           {{"acknowledgementType", "FULL"}, {"nodeAcknowledgements", nlohmann::json::array()}}}));
    EXPECT_TRUE(fs::is_empty(store->getBasePath() / "SyncAck" / "Open"));
    EXPECT_EQ(stage->getStageProgress(), 1.0f);
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return syncRequests.load() == 1; }));
    // Waiting for the first request would miss a second one still queued, so the queues are
    // drained before the count is checked again.
    EXPECT_TRUE(VelmorTest::drainNamedQueues());
    EXPECT_EQ(syncRequests.load(), 1);
    EXPECT_EQ(logoutsProcessed(), 0);
}

TEST_F(RebuildIndexTest, AServerTooOldForAFullAckLogsOutAndTouchesNothing)
{
    server->setServerVersionNumber(VersionNumber::read("3.3.7"));
    CoreLogCapture capture;
    store->rebuildIndex(stage);
    EXPECT_EQ(capture.matching("Unable to rebuild index as the server is too old").size(), 1u);
    EXPECT_EQ(logoutsProcessed(), 1);
    // The version is checked before anything else, so neither the sync nor the index nor the
    // downloads have been disturbed when the logout is raised.
    EXPECT_TRUE(rebuildJournal().empty());
    EXPECT_EQ(stage->getStageProgress(), 0.0f);
    // Without draining first, a count of 0 could just mean that a request had not been delivered
    // yet.
    EXPECT_TRUE(VelmorTest::drainNamedQueues());
    EXPECT_EQ(syncRequests.load(), 0);
}

TEST_F(RebuildIndexTest, WithoutAnAcknowledgementTheSyncIsStillRequested)
{
    server->setServerVersionNumber(VersionNumber::read("3.5"));
    // Makes the controller supply no acknowledgement, though the server is new enough, so the
    // rebuild gets as far as its last step before it meets the problem.
    syncController->withAck = false;
    CoreLogCapture capture;
    store->rebuildIndex(stage);
    const auto lines = capture.matching("Unable to ack after rebuild");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].channel, "DataStoreImp");
    EXPECT_EQ(lines[0].level, "ERROR");
    // The missing acknowledgement is only logged: the stage still reaches its end and the sync is
    // requested all the same.
    EXPECT_EQ(stage->getStageProgress(), 1.0f);
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return syncRequests.load() == 1; }));
}
