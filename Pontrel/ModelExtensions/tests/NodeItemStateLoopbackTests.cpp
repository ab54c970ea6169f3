// What node items show and allow over a login to the loopback device-API
// server: texts as the core gives them, bundles told by name, the channel
// policy's permissions, writable and lock states, the browse cache, the
// download state of the node being fetched, and searches.

#include "Pontrel/ModelExtensions/NodeItem.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/EventBusStatics.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/generated/Wrappers/Config.h"
#include "Pontrel/generated/Wrappers/Datastore.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/helpers/FilePathPC.h"
#include "Pontrel/tests/BridgeTestSupport.h"

#include "Halvik/Async/WorkQueues.h"
#include "Keldar/Data/DownloadQueue.h"
#include "Keldar/Data/LocalDataStoreImpl.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Keldar/Data/UploadAction.h"
#include "Keldar/Data/UploadQueue.h"
#include "Keldar/Data/UploadSyncManager.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/ServerModelImpl/SecurityPolicyController.h"
#include "Ostrum/Task/WorkQueue.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TransferRegistry.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "TestSupport/Loopback/BrowseModel.h"
#include "TestSupport/Loopback/FileDownloadModel.h"
#include "TestSupport/Loopback/SecurityPolicyModel.h"
#include "TestSupport/Loopback/UploadModel.h"
#include "TestSupport/TestSupport.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using Item = std::shared_ptr<Pontrel::NodeItem>;
using Items = Pontrel::NodeItem::List;
// An upper limit for one wait; the conditions polled under it normally come true much sooner.
constexpr std::chrono::seconds StatePatience{30};

// The same numbers stand as literals in TeamForbidsEmail and in the constructor's
// "ChannelNode/8001", "ChannelNode/8002" and "ChannelNode/8101" keys, so a changed id has to
// change there too.
constexpr std::int64_t TeamChannel = 8001;
constexpr std::int64_t OpenChannel = 8002;
constexpr std::int64_t PlansFolder = 8101;
constexpr std::int64_t FileA = 8201;
constexpr std::int64_t FileB = 8202;
// These three are not in the server's listings: storedFile writes their nodes straight into the
// node index, and the constructor gives the server their contents.
constexpr std::int64_t StoredA = 9101;
constexpr std::int64_t StoredB = 9102;
constexpr std::int64_t StoredC = 9103;

// The server allows e-mail, opening elsewhere and links; the channel
// "Team" narrows it by e-mail alone.
const char* const TeamForbidsEmail = R"({"channelConfigs": {
    "team": {"id": 8001, "nsthread": 8001, "securityPolicy": {"allowEmail": false, "allowOpenIn": true,
        "allowLinks": true, "allowTwoWaySync": true}}}})";

// One entry of a server listing, as JSON text. It carries no "writable" key, so listed nodes have
// that flag undefined, and the icon key is left out when no icon is given.
std::string browseNode(std::int64_t id, const std::string& name, bool folder, std::int64_t channel,
                       const std::string& icon = "")
{
    nlohmann::json node{{"id", id}, {"name", name}, {"nodeType", folder ? "FOLDER" : "FILE"}, {"nsthread", channel}};
    if (!folder) {
        node["contentType"] = "application/pdf";
        node["size"] = "2048";
    }
    if (!icon.empty()) {
        node["icon"] = icon;
    }
    return node.dump();
}

// The folders that are told apart by name alone, whether each is a bundle.
const std::vector<std::pair<std::string, bool>> BundleCases = {
    {"Budget.numbers", true}, {"Deck.KEY", true}, {"Report.app", true}, {"Plans.v2", false}, {"Notes", false},
    {".", false},             {"..", false},      {"../Shared.app", false}, {".app", false},
};

// The paths below a folder, as a set, so that two listings compare equal whatever order the file
// system returns. Errors go to the error code instead of throwing: a folder that can't be opened
// gives an empty set, and an error on the way ends the walk with what was found so far.
std::set<std::string> listing(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        names.insert(it->path().string());
    }
    return names;
}

// Unwraps the core's id from the bridge's. The cast is unchecked: the item must be non-null and
// its id must box a ::NodeID.
NodeIDPtr coreID(const Item& item)
{
    return static_cast<SomePtr*>(item->nodeID()->ptr)->get<::NodeID>();
}

// The constructor only scripts the server; nothing is logged in until a test calls start(). That
// lets tests ask items first what they say while logged out. The helpers that use the store or the
// session need start() to have succeeded.
class NodeItemStateLoopbackTest : public VelmorTest::LoggedInLoopbackTest {
protected:
    NodeItemStateLoopbackTest()
    {
        Pontrel::InteropInit::load();
        browse.setListing("SourceLocations", {browseNode(TeamChannel, "Team", true, TeamChannel),
                                              browseNode(OpenChannel, "Open", true, OpenChannel)});
        std::vector<std::string> team = {
            browseNode(PlansFolder, "Plans", true, TeamChannel),
            browseNode(FileA, "A.pdf", false, TeamChannel, "FONTAWESOME:61563"),
            browseNode(FileB, "B.pdf", false, TeamChannel, "r:pdf"),
        };
        // The nine bundle cases take the ids 8110 to 8118, clear of PlansFolder at 8101 and FileA
        // at 8201. A new case takes the next id, and teamItems() counts it by itself.
        std::int64_t id = 8110;
        for (const auto& [name, bundle] : BundleCases) {
            team.push_back(browseNode(id, name, true, TeamChannel));
            // Asking for the folder's children thus gets an answer, an empty one.
            browse.setListing("ChannelNode/" + std::to_string(id), {});
            ++id;
        }
        browse.setListing("ChannelNode/8001", team);
        browse.setListing("ChannelNode/8101", {browseNode(8301, "Quarterly report.pdf", false, TeamChannel)});
        browse.setListing("ChannelNode/8002", {browseNode(8401, "Elsewhere.pdf", false, OpenChannel)});
        // With all four allowed at the server's level, a refusal in "Team" can only come from the
        // channel's own configuration.
        for (const char* flag : {"allowEmail", "allowOpenIn", "allowLinks", "allowTwoWaySync"}) {
            serverPolicy.setMember(flag, "true");
        }
        serverPolicy.setMember("extendedConfiguration", TeamForbidsEmail);
        files.setDocument(StoredA, std::string(40000, 'a'));
        files.setDocument(StoredB, std::string(2048, 'b'));
        files.setDocument(StoredC, std::string(2048, 'c'));
    }

    // Runs before the members go, so the scripted server models are still there while transfers
    // end and queues empty.
    ~NodeItemStateLoopbackTest() override
    {
        // A test that stops at a failed assertion may leave the gate closed; the held answer would
        // then keep its transfer running, and the waits below would not see it end.
        files.openGate();
        TransferRegistry::sharedInstance().joinEnded();
        // There may be no root, as when the login failed.
        if (const Item root = Pontrel::NodeItem::sourceLocationRootItem()) {
            root->releaseChildren();
        }
        settle();
    }

    // Logs in, opens the store and returns once the policy is in force. A fatal assertion leaves
    // only the function it stands in, so callers wrap this in ASSERT_NO_FATAL_FAILURE to stop as
    // well.
    void start()
    {
        DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
        // The other makers stay as they are by default; the upload test starts an
        // UploadSyncManager itself, with a recorder in the controller's place.
        makers.syncController = {};
        ASSERT_NO_FATAL_FAILURE(loginAndOpenStore(makers));
        // The session takes the server's policy after the login.
        ASSERT_TRUE(VelmorTest::pumpMainLoopUntil(
            [&] {
                // Both parts are awaited: with the flag alone, a test could ask about "Team"
                // before the channel's narrowing has arrived.
                const SecurityPolicyConstPtr policy = session->getSecurityPolicy();
                return policy && policy->getAllowEmail() && policy->getExtendedConfiguration();
            },
            StatePatience));
    }

    // Lets work under way finish. The order follows the work: a transfer that ends can post to the
    // named queues, these to the event bus and the main queue, and those back to the named queues,
    // which are therefore drained a second time.
    void settle()
    {
        VelmorTest::waitUntil([] { return TransferRegistry::sharedInstance().runningTransfers() == 0; });
        VelmorTest::drainNamedQueues(StatePatience);
        VelmorTest::drainQueues({Pontrel::EventBusStatics::workQueue(), Halvik::WorkQueues::Main()}, StatePatience);
        VelmorTest::drainNamedQueues(StatePatience);
    }

    // The item's children once the server's listing has arrived; the item
    // is observed, as a view showing it is, so that its list is kept.
    Items listed(const Item& item, std::size_t count)
    {
        // The subscription belongs to the fixture, so the list stays observed until the test ends,
        // not just until this method returns.
        watchers.subscribe(item->childrenUpdated, [](const Item&) {});
        Items list;
        // The listing arrives asynchronously, so the children are asked for again until exactly
        // count of them are there. A wrong count is a recorded failure, not a stop: the method
        // returns a value, which the ASSERT macros don't allow, so callers check the list
        // themselves.
        EXPECT_TRUE(VelmorTest::pumpMainLoopUntil(
            [&] {
                list = item->children();
                return list.size() == count;
            },
            StatePatience))
            << item->title() << " has " << list.size();
        settle();
        // Asked again after settling, since the events just handled may have changed the list.
        return item->children();
    }

    // The first item with that title. A missing one is recorded as a failure and gives null, so a
    // caller that goes on to use the item asserts it first where that matters.
    Item child(const Items& list, const std::string& title)
    {
        for (const Item& item : list) {
            if (item->title() == title) {
                return item;
            }
        }
        ADD_FAILURE() << "no " << title;
        return nullptr;
    }

    // The two channels are "Team" and "Open".
    Items channels() { return listed(Pontrel::NodeItem::sourceLocationRootItem(), 2); }
    Items teamItems()
    {
        const Items found = channels();
        // Plans, A.pdf and B.pdf plus the nine bundle cases make 12. Without channels the result
        // is empty, which the callers assert against.
        return found.empty() ? Items{} : listed(child(found, "Team"), 3 + BundleCases.size());
    }

    // A channel node as a sync stores it, and its item.
    Item storedFile(std::int64_t value, const std::string& name, std::optional<bool> writable = std::nullopt)
    {
        // Without a writable argument the key is absent and the flag stays undefined, which is a
        // third state beside true and false.
        nlohmann::json json{{"name", name}, {"nodeType", "FILE"}, {"nsthread", TeamChannel}, {"size", "2048"}};
        if (writable) {
            json["writable"] = *writable;
        }
        const NodeIDPtr id = NodeID::makeChannelNodeID(value);
        store->getNodeIndex()->writeNode(boost::make_shared<Node>(*id, JsonWrapper(json.dump()), session));
        // The item is made from the id alone and finds its node through the store, so the node has
        // to be written first.
        const Item item = Pontrel::NodeItem::create(Pontrel::NodeID::makeChannelNodeID(value));
        EXPECT_TRUE(item->node()) << name;
        return item;
    }

    // The core's node behind an item, for comparing the two sides; the store must be open.
    NodePtr coreNode(const Item& item) { return store->getNodeFactory()->getNode(coreID(item)); }

    // Queues the node's download on the core's main worker, as the views'
    // open command does.
    void queueDownload(const Item& item)
    {
        const NodePtr node = coreNode(item);
        ASSERT_TRUE(node);
        const boost::shared_ptr<DownloadQueue> queue = store->getDownloadQueue();
        // Set on the worker thread and read by the pumping test thread, hence atomic. It tells
        // that the download is queued, not that the data has come; callers wait for that
        // separately.
        std::atomic<bool> done{false};
        WorkQueue::sharedInstance().performOnMainWorkerThread([&, queue, node] {
            queue->queueDownloadFor(node->getIDPtr(), RequestPriority::High, node, false);
            done = true;
        });
        ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return done.load(); }, StatePatience));
    }

    Pontrel::SubscriptionsEx watchers;
    VelmorTest::BrowseModel browse{server, model};
    VelmorTest::SecurityPolicyModel serverPolicy{server, model};
    VelmorTest::FileDownloadModel files{server, model};
    VelmorTest::UploadModel uploads{server, model};
};

TEST_F(NodeItemStateLoopbackTest, TheTextsAreTheCoresAndTheBrowseRootShowsTheServersNameOnceLoggedIn)
{
    // Made before the login and kept across it: the same item must go from empty texts to the
    // server's name, so the text can't be fixed when the item is made.
    const Item root = Pontrel::NodeItem::create(std::make_shared<Pontrel::NodeID>(
        PontrelTest::boxOf(::NodeID::make(NodeClasses::BrowseRoot, 0))));
    ASSERT_TRUE(root->isBrowseRoot());
    EXPECT_EQ(root->supplementaryText(), "");
    EXPECT_EQ(root->supplementaryTextNoSize(), "");
    EXPECT_FALSE(root->isBrowseNode());

    ASSERT_NO_FATAL_FAILURE(start());
    const std::string serverName = session->getName();
    ASSERT_FALSE(serverName.empty());
    EXPECT_EQ(root->supplementaryText(), serverName);
    EXPECT_EQ(root->supplementaryTextNoSize(), serverName);

    const Items team = teamItems();
    ASSERT_FALSE(team.empty());
    // One folder and one file, as texts such as size and content type differ between them.
    for (const Item& item : {child(team, "Plans"), child(team, "A.pdf")}) {
        const NodePtr node = coreNode(item);
        ASSERT_TRUE(node);
        // Pairs of the item's text and the core's. A failure names the pair by its position from
        // 0, so "text 5" is the formatted size.
        const std::vector<std::pair<std::string, std::string>> texts = {
            {item->displayName(), node->getTitle()},
            {item->relativePath(), node->getTitle()},
            {item->location(), node->getChannelPath()},
            {item->lastModifiedDate(), node->getBinaryLastModifiedTimeAsString()},
            {item->downloadedDate(), node->getBinaryDownloadedTimeAsString()},
            {item->formattedSize(), node->getFormattedSize()},
            {item->fileType(), node->getTypeDescription()},
            {item->contentType(), node->getContentType()},
            {item->supplementaryText(), node->getSupplementaryText()},
            {item->supplementaryTextNoSize(), node->getSupplementaryTextNoSize()},
            {item->defaultIcon(), node->getIDPtr()->getDefaultIcon()},
        };
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i].first, texts[i].second) << item->title() << ", text " << i;
        }
        // For Plans the full path is the root's title followed by "/Team/Plans", and the path to
        // its location is the same without "/Plans".
        const std::string teamPath = Pontrel::NodeItem::sourceLocationRootItem()->title() + "/Team";
        EXPECT_EQ(item->fullPath(), teamPath + "/" + item->title());
        EXPECT_EQ(item->pathToLocation(), teamPath);
        EXPECT_TRUE(item->isBrowseNode());
    }
    // The pairs above would also agree if both sides were empty; these two show that the listing's
    // values really came through.
    EXPECT_FALSE(child(team, "A.pdf")->formattedSize().empty());
    EXPECT_EQ(child(team, "A.pdf")->contentType(), "application/pdf");
}

TEST_F(NodeItemStateLoopbackTest, FoldersNamedWithAPackageExtensionAreBundlesAndNoFileIsTouched)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const std::filesystem::path temporary = Pontrel::DataPaths::getTempPath().toString();
    ASSERT_FALSE(temporary.empty());
    // Taken after the login and before the first listing, so files made by logging in don't count
    // as a change.
    const std::set<std::string> before = listing(temporary);
    const Items team = teamItems();
    ASSERT_FALSE(team.empty());

    // "Deck.KEY" shows that case doesn't matter, "Plans.v2" that an unknown extension doesn't
    // count, and ".app" that an extension without a name before it doesn't either. A bundle
    // answers as a file and a leaf although its node is a folder.
    for (const auto& [name, bundle] : BundleCases) {
        const Item item = child(team, name);
        ASSERT_TRUE(item);
        ASSERT_TRUE(item->node()->isFolder()) << name;
        EXPECT_EQ(item->isBundle(), bundle) << name;
        EXPECT_EQ(item->isFile(), bundle) << name;
        EXPECT_EQ(item->isFolder(), !bundle) << name;
        EXPECT_EQ(item->isLeafItem(), bundle) << name;
        EXPECT_EQ(item->isWritable(), bundle) << name << ": a bundle is writable, a browse folder's flag is unset";
        if (bundle) {
            EXPECT_EQ(item->supplementaryText(), "Bundle") << name;
        } else {
            EXPECT_EQ(item->supplementaryText(), item->node()->getSupplementaryText()) << name;
        }
    }
    // Compares paths, not contents: deciding from a name must neither create nor remove anything
    // here.
    EXPECT_EQ(listing(temporary), before);
    // A folder that is gone would list as empty, so its existence is checked on its own.
    EXPECT_TRUE(std::filesystem::is_directory(temporary));

    const Item notes = child(team, "Notes");
    // An explicit setting wins over the name in both directions: "Notes" has no extension and
    // becomes a bundle, "Deck.KEY" has one and becomes a folder.
    notes->setIsBundle(true);
    EXPECT_TRUE(notes->isBundle());
    EXPECT_TRUE(notes->isFile());
    const Item deck = child(team, "Deck.KEY");
    deck->setIsBundle(false);
    EXPECT_TRUE(deck->isFolder());
}

TEST_F(NodeItemStateLoopbackTest, EmailFollowsTheChannelsPolicyAndItsChangeShowsAtTheNextQuestion)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const Items found = channels();
    ASSERT_EQ(found.size(), 2u);
    const Item a = child(teamItems(), "A.pdf");
    // "Open" has no entry in the channel configurations, so the server's own flags hold for its
    // file.
    const Item elsewhere = child(listed(child(found, "Open"), 1), "Elsewhere.pdf");
    ASSERT_TRUE(a && elsewhere);
    EXPECT_FALSE(a->canEmail());
    EXPECT_TRUE(a->canOpenIn());
    EXPECT_TRUE(a->canCreateLinks());
    EXPECT_TRUE(elsewhere->canEmail());
    EXPECT_TRUE(elsewhere->canOpenIn());

    // The server drops e-mail; the item learns it once the core refreshed.
    serverPolicy.setMember("allowEmail", "false");
    // Starts the refresh; the new policy arrives later, so the test waits for the session to show
    // it.
    session->getSecurityPolicyController()->updateSecurityPolicy();
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return !session->getSecurityPolicy()->getAllowEmail(); },
                                              StatePatience));
    // The same item as before, neither made anew nor listed again, gives the new answer, and the
    // permission that wasn't changed stays.
    EXPECT_FALSE(elsewhere->canEmail());
    EXPECT_TRUE(elsewhere->canOpenIn());
}

TEST_F(NodeItemStateLoopbackTest, WritableAndLockFollowTheNodesFlag)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const Item a = child(teamItems(), "A.pdf");
    ASSERT_TRUE(a);
    // The listing sends no "writable", so the flag is undefined here.
    ASSERT_FALSE(coreNode(a)->getWritableRaw());
    EXPECT_FALSE(a->isWritable()) << "an undefined flag reads as not writable";
    // The lock needs a flag that is explicitly false; an undefined one makes the item not writable
    // but shows no lock.
    EXPECT_FALSE(a->shouldShowLockIcon());

    // Channel nodes as a sync stores them: one read-only, one writable.
    struct Case {
        std::int64_t id;
        bool writable;
    };
    // Id 9001 carries false: not writable, with a lock. Id 9002 carries true: writable, without
    // one.
    for (const Case c : {Case{9001, false}, Case{9002, true}}) {
        const Item item = storedFile(c.id, "Stored " + std::to_string(c.id) + ".pdf", c.writable);
        EXPECT_EQ(item->isWritable(), c.writable) << c.id;
        EXPECT_EQ(item->shouldShowLockIcon(), !c.writable) << c.id;
        // Matters for 9001, whose node still says read-only.
        item->setIsBundle(true);
        EXPECT_TRUE(item->isWritable()) << c.id << ": a bundle whatever its node says";
    }
}

TEST_F(NodeItemStateLoopbackTest, AnUploadTheServerHoldsBackNeedsSyncUntilTheServerTakesIt)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const auto local = boost::make_shared<LocalDataStoreImpl>();
    local->init();
    app.setLocalDataStore(local);
    // Shuts the local store down and takes it from the application even when an assertion ends the
    // test early. Declared before the items and the upload, it is destroyed after them, and still
    // before the fixture's own cleanup.
    struct LocalStoreGoes {
        VelmorTest::TestApplication& app;
        boost::shared_ptr<LocalDataStoreImpl> local;
        ~LocalStoreGoes()
        {
            local->shutdown();
            app.setLocalDataStore({});
        }
    } localStoreGoes{app, local};
    const Items team = teamItems();
    ASSERT_FALSE(team.empty());
    const Item plans = child(team, "Plans");
    // Loads the children of Plans, which the check on "Quarterly report.pdf" below relies on.
    listed(plans, 1);

    // A new document into Plans, as a drop sends it; the server is busy at
    // the first try.
    const VelmorTest::TempDir folder;
    VelmorTest::writeFile(folder.path() / "Held.txt", "held words");
    const NodePtr copy = local->copyFileIntoLocalStore((folder.path() / "Held.txt").string());
    ASSERT_TRUE(copy);
    // Server and destination are set before execute(). The upload entry appears in the store's
    // queue some time later, hence the wait.
    UploadAction upload(copy);
    upload.setServer(app.getServer());
    upload.setDestination(coreNode(plans));
    upload.setLinkBackToWorkspace(false);
    upload.execute();
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return store->getUploadQueue()->getUploadItems().size() == 1; },
                                              StatePatience));
    // One status for one request: the first post is refused, and the second run finds the script
    // used up.
    uploads.scriptStatuses({503});
    // Runs one upload pass and waits until it reports done or failed. A new recorder for each pass
    // starts its counts at zero, so the first pass shows only its failure and the second only its
    // success.
    const auto runUploads = [&] {
        const auto recorder = boost::make_shared<SyncControllerRecorder>();
        const auto manager = boost::make_shared<UploadSyncManager>(recorder, store);
        manager->start();
        EXPECT_TRUE(VelmorTest::pumpMainLoopUntil(
            [&] { return recorder->count("uploadsDone") + recorder->count("uploadsFailed") > 0; }, StatePatience));
        return recorder;
    };
    // Built from the local copy's id type and value, because the document has no channel node on
    // the server yet.
    const Item held
        = Pontrel::NodeItem::create(Pontrel::NodeID::make(copy->getIDPtr()->getModelType(), copy->getIDPtr()->getValue()));
    ASSERT_TRUE(held && held->node());
    EXPECT_EQ(held->title(), "Held.txt");
    EXPECT_TRUE(held->nodeNeedsSync()) << "queued";
    EXPECT_FALSE(child(plans->children(), "Quarterly report.pdf")->nodeNeedsSync());

    EXPECT_EQ(runUploads()->count("uploadsFailed"), 1);
    // One post and an empty journal: the request reached the server, but nothing was stored.
    EXPECT_EQ(uploads.posts().size(), 1u);
    EXPECT_TRUE(uploads.journal().empty());
    EXPECT_TRUE(held->nodeNeedsSync()) << "the refused upload waits for the next sync";
    // The state belongs to the node, so an item made just now gives the same answer.
    EXPECT_TRUE(Pontrel::NodeItem::create(held->nodeID())->nodeNeedsSync()) << "another item of the node";

    EXPECT_EQ(runUploads()->count("uploadsDone"), 1);
    ASSERT_EQ(uploads.journal().size(), 1u);
    // A search backwards from position 0 can match only at the start, so this asks whether the
    // entry begins with "create ".
    EXPECT_EQ(uploads.journal()[0].rfind("create ", 0), 0u) << uploads.journal()[0];
    EXPECT_TRUE(store->getUploadQueue()->getUploadItems().empty()) << "the server holds it";
}

TEST_F(NodeItemStateLoopbackTest, IconsWasViewedAndTheBrowseCache)
{
    // Before the login there is no browse result to be cached, so the answer is false.
    const Item early = Pontrel::NodeItem::create(Pontrel::NodeID::makeChannelNodeID(PlansFolder));
    EXPECT_FALSE(early->hasBrowseCachedResult());
    ASSERT_NO_FATAL_FAILURE(start());
    const Items team = teamItems();
    ASSERT_FALSE(team.empty());
    // The number after "FONTAWESOME:" is the icon's code, 61563; an icon of another form, such as
    // "r:pdf", gives 0.
    EXPECT_EQ(child(team, "A.pdf")->unicodeIcon(), 61563);
    EXPECT_EQ(child(team, "B.pdf")->unicodeIcon(), 0);

    const Item plans = child(team, "Plans");
    listed(plans, 1);
    EXPECT_TRUE(plans->hasBrowseCachedResult());

    // Static because the replacement has to be a plain function pointer, and a lambda that
    // captures doesn't convert to one.
    static std::vector<int> answers;
    // Each status question takes one answer from the front, so the three expectations below must
    // ask exactly once each and in this order. Of the answers only 3 counts as cached. A further
    // question would find the list empty.
    answers = {1, 3, 7};
    PontrelTest::SlotSwap<int (*)(void*, void*)> status{
        Pontrel::slots().BrowseSource_getCacheStatusForNodeChildList, [](void*, void*) {
            const int answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        }};
    EXPECT_FALSE(plans->hasBrowseCachedResult()) << "failed";
    EXPECT_TRUE(plans->hasBrowseCachedResult()) << "cached";
    EXPECT_FALSE(plans->hasBrowseCachedResult()) << "out of range";

    std::vector<NodeIDPtr> viewed;
    // Disconnects at the end of the scope, before the list it writes to goes away.
    boost::signals2::scoped_connection listener(
        Node::nodeWasViewed.connect([&](NodeIDPtr id, NodeViewedAction, std::string) { viewed.push_back(id); }));
    child(team, "A.pdf")->wasViewed();
    // Checked without pumping any loop: the signal arrives during the call itself.
    ASSERT_EQ(viewed.size(), 1u);
    // Compares the ids' values, not their pointers.
    EXPECT_EQ(*viewed[0], *coreID(child(team, "A.pdf")));
}

TEST_F(NodeItemStateLoopbackTest, TheNodeBeingFetchedReadsItsProgressOnEveryItemOfIt)
{
    // Nothing is being fetched yet, so there is no item at all rather than an empty one.
    EXPECT_FALSE(Pontrel::NodeItem::currentlyRequestedItem());
    const Item early = Pontrel::NodeItem::create(Pontrel::NodeID::makeChannelNodeID(StoredA));
    EXPECT_FALSE(early->dataIsReady());
    EXPECT_EQ(early->downloadStatus(), "Waiting...");

    ASSERT_NO_FATAL_FAILURE(start());
    const Item a = storedFile(StoredA, "A.pdf");
    const Item b = storedFile(StoredB, "B.pdf");
    const Item c = storedFile(StoredC, "C.pdf");
    // The core keeps a document's data while someone holds it, as an open
    // document's view does; unheld, each question would load it anew.
    const auto heldB = coreNode(b)->getNodeDataHandle();
    // B is loaded completely while the gate is open, so that a finished node stands beside the one
    // in progress.
    ASSERT_NO_FATAL_FAILURE(queueDownload(b));
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return b->dataIsReady(); }, StatePatience));

    // Asking whether A's data is ready asks the core for it: the server
    // holds it from here on.
    files.closeGate();
    // The question itself queues A, and the queue may start it before the
    // status is read.
    const std::string askedStatus = a->downloadStatus();
    EXPECT_TRUE(askedStatus == "Waiting..." || askedStatus == "Loading 0%") << askedStatus;
    const auto heldA = coreNode(a)->getNodeDataHandle();
    ASSERT_NO_FATAL_FAILURE(queueDownload(a));
    // From here A's request is under way and can't finish, which keeps it the current one for the
    // checks below.
    ASSERT_TRUE(files.waitForHeldAnswer());
    const Item requested = Pontrel::NodeItem::currentlyRequestedItem();
    ASSERT_TRUE(requested);
    // The two items are different objects of the same node: equals() compares what they stand for,
    // the pointer comparison below shows they are distinct.
    EXPECT_TRUE(requested->equals(a));
    EXPECT_NE(requested, a) << "a new item";
    EXPECT_NE(requested, Pontrel::NodeItem::currentlyRequestedItem()) << "a new item at every call";
    EXPECT_FALSE(requested->parent());
    EXPECT_TRUE(requested->subscribedToChildrenEvent());

    // The progress is read by node, so an item that never asked for the download shows it too.
    const Item secondA = Pontrel::NodeItem::create(a->nodeID());
    for (const Item& item : {a, secondA}) {
        EXPECT_TRUE(item->downloadStatus().starts_with("Loading ")) << item->downloadStatus();
        EXPECT_TRUE(item->downloadStatus().ends_with("%")) << item->downloadStatus();
    }
    {
        // The real progress depends on how much has arrived; a fixed 0.25 makes the text exact,
        // "Loading 25%". B and C must not pick it up, since neither is the node being fetched.
        PontrelTest::SlotSwap<float (*)(void*)> progress{Pontrel::slots().ProgressStage_getStageProgress,
                                                         [](void*) { return 0.25f; }};
        EXPECT_EQ(a->downloadStatus(), "Loading 25%");
        EXPECT_EQ(secondA->downloadStatus(), "Loading 25%");
        EXPECT_EQ(b->downloadStatus(), "Complete");
        EXPECT_EQ(c->downloadStatus(), "Waiting...");
    }
    // The held answer goes out only after the block above has ended, so the real progress is read
    // again.
    files.openGate();
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return a->dataIsReady(); }, StatePatience));
    EXPECT_EQ(a->downloadStatus(), "Complete");
}

TEST_F(NodeItemStateLoopbackTest, SearchesMakeParentlessSubscribedItemsWithTheirContext)
{
    // Every context search the core is asked for, and the text it got.
    static std::vector<std::string> asked;
    // Kept in a static for the same reason as the list: the replacement is a plain function and
    // can't capture the original.
    static void* (*performContextSearch)(void*, const char*, void*) = nullptr;
    // Statics outlive a test, so a repeated run in the same process would otherwise begin with the
    // old entries.
    asked.clear();
    PontrelTest::SlotSwap<void* (*)(void*, const char*, void*)> counted{
        Pontrel::slots().SearchFactory_performContextSearch, [](void* factory, const char* text, void* node) {
            asked.emplace_back(text);
            return performContextSearch(factory, text, node);
        }};
    // Has to be set before the first search that reaches the core, since the replacement calls
    // through it.
    performContextSearch = counted.original();

    const Item unknown = Pontrel::NodeItem::create(Pontrel::NodeID::makeChannelNodeID(PlansFolder));
    EXPECT_FALSE(unknown->search("quarterly")) << "logged out";
    ASSERT_NO_FATAL_FAILURE(start());
    // No listing has this id, so the item has no node even though the login is done.
    const Item missing = Pontrel::NodeItem::create(Pontrel::NodeID::makeChannelNodeID(987654));
    EXPECT_FALSE(missing->search("quarterly")) << "no node";
    EXPECT_TRUE(asked.empty()) << "no search was started";

    const Items team = teamItems();
    ASSERT_FALSE(team.empty());
    const Item plans = child(team, "Plans");
    listed(plans, 1);
    const Item plain = child(team, "A.pdf");
    EXPECT_EQ(plain->userSearch(), "");

    const Item found = plans->search("quarterly");
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->parent());
    // The item searched from is given as the context, not as the parent, which stays empty.
    EXPECT_EQ(found->context(), plans);
    EXPECT_TRUE(found->subscribedToChildrenEvent());
    EXPECT_TRUE(found->isSearch());
    EXPECT_TRUE(found->isContextSearch());
    EXPECT_FALSE(found->isGlobalSearch());
    EXPECT_EQ(found->userSearch(), "quarterly");
    // Exactly one entry: a single search() asks the core once.
    EXPECT_EQ(asked, std::vector<std::string>{"quarterly"});
    const Item untrimmed = plans->search("  Q3 ");
    ASSERT_TRUE(untrimmed);
    EXPECT_EQ(untrimmed->userSearch(), "  Q3 ") << "the text goes unchanged";
    // The umlaut and the sharp s take several bytes each in UTF-8 and must come back unchanged.
    const Item global = Pontrel::NodeItem::searchGlobal("Grüße", plain);
    ASSERT_TRUE(global);
    EXPECT_TRUE(global->isGlobalSearch());
    EXPECT_FALSE(global->isContextSearch());
    EXPECT_EQ(global->context(), plain);
    EXPECT_EQ(global->userSearch(), "Grüße");

    // The server's answer to the text is what the entry lists.
    browse.setListing("Search/budget", {browseNode(8501, "Budget 2027.pdf", false, TeamChannel),
                                        browseNode(8502, "Budget notes.pdf", false, TeamChannel)});
    // The listing's key ends in the searched text, so the answer is scripted for exactly this
    // search.
    const Item onServer = Pontrel::NodeItem::searchServer("budget", plain);
    ASSERT_TRUE(onServer);
    EXPECT_TRUE(onServer->isServerSearch());
    EXPECT_TRUE(onServer->isSearch());
    EXPECT_EQ(onServer->context(), plain);
    EXPECT_EQ(onServer->userSearch(), onServer->title());
    EXPECT_FALSE(onServer->parent());
    std::vector<std::string> results;
    // Unlike the search item itself, its results do have a parent, the search they came from.
    for (const Item& result : listed(onServer, 2)) {
        results.push_back(result->title());
        EXPECT_EQ(result->parent(), onServer) << result->title();
    }
    // A vector, so the server's order is checked along with the titles.
    EXPECT_EQ(results, (std::vector<std::string>{"Budget 2027.pdf", "Budget notes.pdf"}));
}

} // namespace

TEST_F(NodeItemStateLoopbackTest, AskingWhetherBrowseFilesAreReadyDownloadsNothingAndAnOpenedOneOnce)
{
    // With contents on the server, an unwanted download would be answered like a real one and show
    // in the records read below.
    files.setDocument(FileA, std::string(2048, 'A'));
    files.setDocument(FileB, std::string(2048, 'B'));
    ASSERT_NO_FATAL_FAILURE(start());
    const Items team = teamItems();
    ASSERT_FALSE(team.empty());
    const Item a = child(team, "A.pdf");
    const Item b = child(team, "B.pdf");
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->isBrowseNode() && a->isFile());

    // A list view asks every row's state over and over.
    const auto askBoth = [&] {
        for (int round = 0; round < 10; ++round) {
            EXPECT_FALSE(b->dataIsReady());
            a->dataIsReady();
            EXPECT_EQ(b->downloadStatus(), "Waiting...");
            settle();
        }
    };
    askBoth();
    EXPECT_TRUE(files.requestOrder().empty()) << files.requestOrder().size() << " downloads";

    // Opening A holds its data: it comes once, and its readiness is then the
    // held data's.
    const auto heldA = coreNode(a)->getNodeDataHandle();
    ASSERT_TRUE(heldA);
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return a->dataIsReady(); }, StatePatience));
    askBoth();
    EXPECT_TRUE(a->dataIsReady());
    EXPECT_EQ(a->downloadStatus(), "Complete");
    // A single answer with status 200, after the opening and ten more rounds of questions: the
    // held data is used again, not fetched again.
    EXPECT_EQ(files.answers(FileA), std::vector<int>{200});
    EXPECT_TRUE(files.answers(FileB).empty()) << files.answers(FileB).size() << " downloads of B";
}
