// Link actions end to end: a real login against the loopback device-API
// server, the data store it opens with the real node index holding channel
// documents (INV-2042, INV-2043, HR-7) and the real link document manager,
// server searches through the real browse source, share links made and
// resolved by the server, and the navigation events that reach a recording
// subscriber.

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeSource/BrowseSource.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Keldar/Data/NodeSource/SearchFactory.h"
#include "Keldar/Data/NodeSource/SyncLibrariesImpl.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/Generated/ServerModel/CreateLinkOptions.h"
#include "Keldar/Generated/ServerModel/EntityHandle.h"
#include "Keldar/Generated/ServerModel/Link.h"
#include "Keldar/Interface/tests/DialogTestResponder.h"
#include "Keldar/Server/ExternalLinks/LinkDocumentManager.h"
#include "Keldar/Server/ExternalLinks/OpenLinkAction.h"
#include "Keldar/Server/ExternalLinks/SearchAgainOnServerAction.h"
#include "Keldar/Server/ExternalLinks/SearchLinkAction.h"
#include "Keldar/Server/ExternalLinks/TokenLinkAction.h"
#include "Keldar/ServerModelImpl/DeviceLinkController.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/tests/ApplicationTestSupport.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Loopback/BrowseModel.h"
#include "TestSupport/Loopback/ShareLinkModel.h"
#include "TestSupport/Loopback/SyncLibrariesModel.h"

#include <boost/weak_ptr.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <optional>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;

// A navigation as one line: "ChannelNode-1/ChannelNode-2 page P mode M",
// each identity in its text form.
std::string describeNavigation(const EventPtr& event)
{
    const auto navigate = boost::dynamic_pointer_cast<AppEvents::NavigatePath>(event);
    std::string path;
    for (const NodeIDPtr& id : navigate->getPath()) {
        path += (path.empty() ? "" : "/") + (id ? id->toString() : std::string("null"));
    }
    return fmt::format("{0} page {1} mode {2}", path, navigate->getPageNumber(),
                       static_cast<int>(navigate->getPathMode()));
}

class LinkActionsLoopbackTest : public LoggedInLoopbackTest {
protected:
    LinkActionsLoopbackTest()
    {
        config->saveSecurityPolicy(SecurityPolicy::make(JsonWrapper::make(std::string(
                                       R"({"ServerPolicy": true, "allowCachedCredentials": true, )"
                                       R"("allowWebsockets": false, "allowDeviceEncryption": true, )"
                                       R"("allowServerBrowse": true})"))),
                                   "");
    }

    ~LinkActionsLoopbackTest() override
    {
        app.dataStoreFromServer = false;
        closeStore();
        stopSession();
    }

    // Logs in, opens the store and fills its index with the documents.
    void start()
    {
        DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
        const boost::shared_ptr<SyncControllerRecorder> requested = appController;
        makers.syncController = [requested](const DataStorePtr&) { return requested; };
        ASSERT_NO_FATAL_FAILURE(loginAndOpenStore(makers));
        index(2042, "INV-2042.pdf", "Invoices/INV-2042.pdf", "INV-2042");
        index(2043, "INV-2043.pdf", "Invoices/INV-2043.pdf", "INV-2043");
        index(7, "HR-7.pdf", "HR/HR-7.pdf", "HR-7");
    }

    // A channel node in the node index, so the node factory resolves it.
    void index(NodeID::value_t id, const std::string& title, const std::string& path, const std::string& specificId,
               std::optional<NodeID::value_t> parent = std::nullopt, bool folder = false,
               const nlohmann::json& metadata = nullptr)
    {
        nlohmann::json json{{"name", title},
                            {"nodeType", folder ? "FOLDER" : "FILE"},
                            {"channelPath", path},
                            {"channelSpecificId", specificId}};
        if (parent) {
            json["channelParent"] = *parent;
        }
        if (!metadata.is_null()) {
            json["metadata"] = metadata;
        }
        const NodePtr node =
            boost::make_shared<Node>(*NodeID::makeChannelNodeID(id), JsonWrapper(json.dump()), session);
        store->getNodeIndex()->writeNode(node, NodeIndex::NoMetadataMerge(), true);
    }

    // Waits until that many navigations arrived; all of them, described.
    std::vector<std::string> navigationsWhen(std::size_t count)
    {
        EXPECT_TRUE(pumpMainLoopUntil([&] { return navigations.events().size() >= count; }, 30s))
            << "navigations: " << navigations.events().size();
        std::vector<std::string> lines;
        for (const EventPtr& event : navigations.events()) {
            lines.push_back(describeNavigation(event));
        }
        return lines;
    }

    // The first two navigations: a search node alone (mode 2), then a path
    // inside it whose text ends with the child's tail.
    void expectSearchNodeThenChild(const std::string& childTail)
    {
        const std::vector<std::string> opened = navigationsWhen(2);
        ASSERT_EQ(opened.size(), 2u);
        const std::string searchNode = firstElementOf(opened[0]);
        EXPECT_EQ(opened[0], searchNode + " page 0 mode 2");
        EXPECT_EQ(opened[1].rfind(searchNode + "/", 0), 0u) << opened[1];
        EXPECT_NE(opened[1].find(childTail), std::string::npos) << opened[1];
    }

    // The search texts the server received, in order.
    std::vector<std::string> serverSearchTexts() const
    {
        std::vector<std::string> texts;
        for (const RecordedRequest& request : server.requests()) {
            if (request.method == "POST" && request.target == BrowseModel::SearchPath) {
                texts.push_back(nlohmann::json::parse(request.body).value("searchTerm", ""));
            }
        }
        return texts;
    }

    // The identity an element of a navigation's path.
    NodeIDPtr pathElement(std::size_t navigation, std::size_t element) const
    {
        const auto event = boost::dynamic_pointer_cast<AppEvents::NavigatePath>(navigations.events().at(navigation));
        return event->getPath().at(element);
    }

    // The text of the first identity of a described navigation.
    static std::string firstElementOf(const std::string& navigation)
    {
        return navigation.substr(0, navigation.find_first_of("/ "));
    }

    // Runs the library phase on the main worker queue and waits for it.
    void runLibraryPhase()
    {
        const boost::shared_ptr<SyncLibraries> target = store->getSyncLibraries();
        const boost::shared_ptr<SyncController> controller = phase;
        WorkQueue::sharedInstance().performOnMainWorkerThread([target, controller] { target->sync(controller); });
        ASSERT_TRUE(pumpMainLoopUntil([&] { return phase->count("librariesDone") == 1; }, 30s));
    }

    // A share link of the channel node, made by the server.
    std::string createShareLink(NodeID::value_t id)
    {
        const auto options = ServerModel::CreateLinkOptions::make();
        options->setTarget(static_cast<ServerModel::EntityHandlePtr>(*NodeID::makeChannelNodeID(id)));
        std::string token;
        std::atomic<bool> answered{false};
        session->getDeviceLinkController()->createLink(
            options,
            [&](const ServerModel::LinkPtr& link) {
                token = link->getToken();
                answered = true;
            },
            [&](const RequestPtr&) { answered = true; }, RequestPriority::Normal, true);
        EXPECT_TRUE(pumpMainLoopUntil([&] { return answered.load(); }, 30s));
        EXPECT_FALSE(token.empty());
        return token;
    }

    EventRecorder navigations{typeid(AppEvents::NavigatePath)};
    BrowseModel browse{server, model};
    SyncLibrariesModel libraries{server, model};
    ShareLinkModel links{server, model};
    boost::shared_ptr<SyncControllerRecorder> appController = boost::make_shared<SyncControllerRecorder>();
    boost::shared_ptr<SyncControllerRecorder> phase = boost::make_shared<SyncControllerRecorder>();
};

TEST_F(LinkActionsLoopbackTest, SearchLinksThroughTheManagerOpenTheHitOrTheSearchNode)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const LinkDocumentManagerPtr manager = store->getLinkDocumentManager();
    ASSERT_TRUE(manager);

    const LinkActionPtr single = manager->parseLinkDocument("velmordocs://search/INV-2042?page=7");
    ASSERT_TRUE(single);
    EXPECT_TRUE(single->execute());
    EXPECT_EQ(navigationsWhen(1), std::vector<std::string>{"ChannelNode-2042 page 7 mode 2"});

    TempDir folder;
    writeFile(folder / "refs.obr", "INV-2042\r\n\r\n  HR-7\n");
    const LinkActionPtr both = manager->parseLinkDocument((folder / "refs.obr").string());
    ASSERT_TRUE(both);
    EXPECT_TRUE(both->execute());
    const std::vector<std::string> afterFile = navigationsWhen(2);
    ASSERT_EQ(afterFile.size(), 2u);
    EXPECT_EQ(afterFile[1].rfind("Search-", 0), 0u) << afterFile[1];
    EXPECT_EQ(afterFile[1].substr(afterFile[1].find(' ')), " page 0 mode 2");
    const std::string twoHits = firstElementOf(afterFile[1]);
    const NodePtr twoHitsNode = NodeFactory::sharedInstance().getNode(pathElement(1, 0));
    ASSERT_TRUE(twoHitsNode);
    EXPECT_EQ(twoHitsNode->getChannelChildren().size(), 2u);

    CoreLogCapture log;
    const LinkActionPtr unbalanced = manager->parseLinkDocument("velmordocs://search/INV-(2042");
    ASSERT_TRUE(unbalanced);
    EXPECT_TRUE(unbalanced->execute());
    const std::vector<std::string> afterEscaped = navigationsWhen(3);
    ASSERT_EQ(afterEscaped.size(), 3u);
    EXPECT_EQ(afterEscaped[2].rfind("Search-", 0), 0u) << afterEscaped[2];
    EXPECT_NE(firstElementOf(afterEscaped[2]), twoHits);
    EXPECT_TRUE(log.onChannel("SearchLinkAction").empty());

    // No terms: no query, no navigation.
    EXPECT_FALSE(boost::make_shared<SearchLinkAction>(std::vector<std::string>{}, 4)->execute());
    EXPECT_EQ(navigationsWhen(3).size(), 3u);
}

// A search of any number of terms is one flat OR: a handed-over list of
// 100,000 record numbers used to nest the query once per term and overflow
// the stack when it was searched.
TEST_F(LinkActionsLoopbackTest, ASearchOfAHundredThousandTermsOpensItsOneHit)
{
    ASSERT_NO_FATAL_FAILURE(start());
    std::vector<std::string> terms;
    for (int i = 0; i < 100000; ++i) {
        terms.push_back(fmt::format("R-{0:06}", i));
    }
    terms.push_back("HR-7");
    CoreLogCapture log;
    EXPECT_TRUE(boost::make_shared<SearchLinkAction>(terms, 2)->execute());
    EXPECT_EQ(navigationsWhen(1), std::vector<std::string>{"ChannelNode-7 page 2 mode 2"});
    EXPECT_TRUE(log.onChannel("SearchLinkAction").empty());
}

// A form link searches its form's id upper-cased; the index keeps metadata
// values lower-cased.
TEST_F(LinkActionsLoopbackTest, AMetadataSearchFindsItsNodeWhateverTheCaseOfTheValue)
{
    ASSERT_NO_FATAL_FAILURE(start());
    index(3301, "Intake.form", "Forms/Intake.form", "F-3301", std::nullopt, false,
          {{"uuid", "7f3e0c1a-92b4-4d6e-a1f0-3c5d7e9b2a64"}});
    const std::vector<std::string> links{
        R"(metadata.uuid:"7F3E0C1A-92B4-4D6E-A1F0-3C5D7E9B2A64")",
        R"(metadata.uuid:"7f3e0c1a-92b4-4d6e-a1f0-3c5d7e9b2a64")",
        "metadata.uuid:7F3E0C1A-92B4-4D6E-A1F0-3C5D7E9B2A64",
    };
    for (std::size_t n = 0; n < links.size(); ++n) {
        EXPECT_TRUE(boost::make_shared<SearchLinkAction>(links[n], 0)->execute()) << links[n];
        const std::vector<std::string> opened = navigationsWhen(n + 1);
        ASSERT_EQ(opened.size(), n + 1);
        EXPECT_EQ(opened[n], "ChannelNode-3301 page 0 mode 2") << links[n];
    }
    // Other fields keep their case: the channel ids are upper-case.
    EXPECT_TRUE(boost::make_shared<SearchLinkAction>("F-3301", 0)->execute());
    EXPECT_EQ(navigationsWhen(4).back(), "ChannelNode-3301 page 0 mode 2");
}

TEST_F(LinkActionsLoopbackTest, OpenLinksByIdentityAndByLocalPath)
{
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_TRUE(boost::make_shared<OpenLinkAction>(NodeID::makeChannelNodeID(2042), 9)->execute());
    EXPECT_EQ(navigationsWhen(1), std::vector<std::string>{"ChannelNode-2042 page 0 mode 2"});

    // A path and an identity: the path decides.
    const auto both = boost::make_shared<OpenLinkAction>(std::string("Invoices/INV-2043.pdf"), 3);
    EXPECT_TRUE(both->execute());
    const std::vector<std::string> afterPath = navigationsWhen(2);
    ASSERT_EQ(afterPath.size(), 2u);
    EXPECT_EQ(afterPath[1].rfind("Search-", 0), 0u) << afterPath[1];
    EXPECT_EQ(afterPath[1].substr(afterPath[1].find('/')), "/ChannelNode-2043 page 0 mode 0");
    EXPECT_TRUE(serverSearchTexts().empty());

    EXPECT_FALSE(boost::make_shared<OpenLinkAction>(NodeIDPtr(), 0)->execute());
    EXPECT_FALSE(boost::make_shared<OpenLinkAction>(std::string(), 0)->execute());
}

TEST_F(LinkActionsLoopbackTest, APathNotHeldIsSearchedOnTheServerAndItsOnlyChildOpened)
{
    ASSERT_NO_FATAL_FAILURE(start());
    browse.setListing(R"(Search/channelPath:"Path/a.txt")", {BrowseModel::document(8801, "a.txt", 12)});
    browse.setListing(R"(Search/channelPath:"Path/two.txt")",
                      {BrowseModel::document(8802, "two.txt", 12), BrowseModel::document(8803, "two.txt", 12)});

    EXPECT_TRUE(boost::make_shared<OpenLinkAction>(std::string("Path/a.txt"), 6)->execute());
    ASSERT_NO_FATAL_FAILURE(expectSearchNodeThenChild("8801 page 0 mode 2"));
    EXPECT_EQ(serverSearchTexts(), std::vector<std::string>{R"(channelPath:"Path/a.txt")"});

    EXPECT_TRUE(boost::make_shared<OpenLinkAction>(std::string("Path/two.txt"), 0)->execute());
    ASSERT_EQ(navigationsWhen(3).size(), 3u);
    const NodeIDPtr twoNode = pathElement(2, 0);
    const BrowseSourcePtr source = store->getBrowseSource();
    ASSERT_TRUE(pumpMainLoopUntil(
        [&] { return source->hasChildNodeListCacheForNodeID(twoNode) && !source->isListing(twoNode); }, 30s));
    // The end of a browse request for another node opens nothing either.
    BrowseSource::browseRequestFinished(NodeID::makeChannelNodeID(4242));
    // A marker raised after everything above: once it arrived, no second
    // opening of the two-child search followed.
    EXPECT_TRUE(boost::make_shared<OpenLinkAction>(NodeID::makeChannelNodeID(7), 0)->execute());
    const std::vector<std::string> afterTwo = navigationsWhen(4);
    EXPECT_EQ(afterTwo.size(), 4u);
    EXPECT_EQ(afterTwo.back(), "ChannelNode-7 page 0 mode 2");

    // A quote in the path reaches the server escaped.
    EXPECT_TRUE(boost::make_shared<OpenLinkAction>(std::string(R"(Path/say "hi".txt)"), 0)->execute());
    ASSERT_TRUE(pumpMainLoopUntil([&] { return serverSearchTexts().size() == 3; }, 30s));
    EXPECT_EQ(serverSearchTexts().back(), R"(channelPath:"Path/say \"hi\".txt")");
}

TEST_F(LinkActionsLoopbackTest, AnotherNodesBrowseEndWhileTheSearchIsOutLeavesItsOpenerWaiting)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // The server holds the search's answer while another node's browse ends.
    AnswerGate gate;
    server.route("POST", BrowseModel::SearchPath, [&gate](const RecordedRequest&) {
        gate.wait();
        return Reply::text(200, R"({"nodes": [)" + BrowseModel::document(8801, "a.txt", 12) + "]}",
                           {{"Content-Type", "application/json"}});
    });
    EXPECT_TRUE(boost::make_shared<OpenLinkAction>(std::string("Path/a.txt"), 6)->execute());
    ASSERT_TRUE(gate.waitForArrival());
    BrowseSource::browseRequestFinished(NodeID::makeChannelNodeID(4242));
    EXPECT_EQ(navigationsWhen(1).size(), 1u);
    gate.open();
    // The opener still waits for its own search, and opens its only child.
    ASSERT_NO_FATAL_FAILURE(expectSearchNodeThenChild("8801 page 0 mode 2"));
}

// A share link of ChannelNode 5150, held below Cases (5100) / 2026 (5101),
// the folder Cases being a child of the device library 61 along with the
// library's other children; the path the token link opens.
class SharedLinkUnderLibraryTest : public LinkActionsLoopbackTest {
protected:
    std::string openedPath(const std::vector<std::int64_t>& libraryChildren)
    {
        start();
        index(5100, "Cases", "Cases", "C-1", std::nullopt, true);
        index(5101, "2026", "Cases/2026", "C-2", 5100, true);
        index(5150, "Brief.pdf", "Cases/2026/Brief.pdf", "C-3", 5101);
        for (const std::int64_t child : libraryChildren) {
            if (child != 5100) {
                index(child, "Other", "Other", "O-1", std::nullopt, true);
            }
        }
        libraries.setLibrary(SyncLibrariesModel::record(61, "Legal", libraryChildren));
        libraries.setSynced({61});
        runLibraryPhase();
        const std::string token = createShareLink(5150);
        CoreLogCapture log;
        EXPECT_FALSE(boost::make_shared<TokenLinkAction>(token)->execute());
        const std::vector<std::string> opened = navigationsWhen(1);
        for (const auto& line : log.lines()) {
            EXPECT_EQ(line.line.find(token), std::string::npos) << line.line;
        }
        EXPECT_EQ(links.requestedTokens(), std::vector<std::string>{token});
        return opened.empty() ? std::string() : opened[0];
    }
};

TEST_F(SharedLinkUnderLibraryTest, ALibraryOfTwoChildrenLeadsThroughTheTopFolder)
{
    EXPECT_EQ(openedPath({5100, 5300}), "Library-61/ChannelNode-5100/ChannelNode-5101/ChannelNode-5150 page 0 mode 2");
}

TEST_F(SharedLinkUnderLibraryTest, ALibraryOfOneFolderStandsForThatFolder)
{
    EXPECT_EQ(openedPath({5100}), "Library-61/ChannelNode-5101/ChannelNode-5150 page 0 mode 2");
}

TEST_F(LinkActionsLoopbackTest, ATargetNotHeldIsLookedUpOnTheServerAndItsFirstResultOpened)
{
    ASSERT_NO_FATAL_FAILURE(start());
    links.addLink("Zx81q", 9077);
    browse.setListing("Search/id:9077", {BrowseModel::document(9077, "Remote.pdf", 30)});
    CoreLogCapture log;
    boost::weak_ptr<LinkAction> released;
    {
        const auto action = boost::make_shared<TokenLinkAction>("Zx81q/extra");
        released = action;
        EXPECT_FALSE(action->execute());
    }
    ASSERT_NO_FATAL_FAILURE(expectSearchNodeThenChild("9077 page 0 mode 0"));
    EXPECT_EQ(links.requestedTokens(), std::vector<std::string>{"Zx81q"});
    EXPECT_EQ(serverSearchTexts(), std::vector<std::string>{"id:9077"});
    // Nothing holds the action any more: no subscription of it is left.
    EXPECT_TRUE(pumpMainLoopUntil([&] { return released.expired(); }, 30s));
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.line.find("Zx81q"), std::string::npos) << line.line;
    }
}

TEST_F(LinkActionsLoopbackTest, AnUnknownTokenIsReportedToTheUser)
{
    ASSERT_NO_FATAL_FAILURE(start());
    DialogTestResponder user({Dialogs::DialogResult::OK});
    EXPECT_FALSE(boost::make_shared<TokenLinkAction>("Unknown7")->execute());
    ASSERT_TRUE(pumpMainLoopUntil([&] { return !user.dialogs().empty(); }, 30s));
    const auto dialog = user.dialogs()[0];
    EXPECT_EQ(dialog->getCaption(), "Could not show linked document");
    EXPECT_EQ(dialog->getText(), "Error was: Link not found");
    EXPECT_EQ(dialog->getButtons(), Dialogs::DialogButtons::OK);
    EXPECT_EQ(dialog->getStyle(), Dialogs::DialogStyle::Error);
    EXPECT_TRUE(dialog->isModal());

    // Nothing to ask for: nothing is sent.
    EXPECT_FALSE(boost::make_shared<TokenLinkAction>("/Zx81q")->execute());
    EXPECT_FALSE(boost::make_shared<TokenLinkAction>("")->execute());
    EXPECT_EQ(links.requestedTokens(), std::vector<std::string>{"Unknown7"});
}

// A share token is a bearer secret, and the log reaches syslog and the log
// upload: a link opened offline, or refused by the server, leaves its token
// in no log line, while the request itself is still logged.
TEST_F(LinkActionsLoopbackTest, AShareLinkOpenedOfflineOrRefusedLeavesItsTokenInNoLogLine)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string token = createShareLink(2042);
    DialogTestResponder user({Dialogs::DialogResult::OK, Dialogs::DialogResult::OK});
    const auto expectNoToken = [](const CoreLogCapture& log, const std::string& secret) {
        for (const auto& line : log.lines()) {
            EXPECT_EQ(line.line.find(secret), std::string::npos) << line.line;
        }
        EXPECT_FALSE(log.matching("/device/link/getLink/$***").empty());
    };
    {
        CoreLogCapture log;
        EXPECT_FALSE(boost::make_shared<TokenLinkAction>("Refused42")->execute());
        ASSERT_TRUE(pumpMainLoopUntil([&] { return user.dialogs().size() == 1; }, 30s));
        expectNoToken(log, "Refused42");
    }

    server.stopListening();
    session->probeIsOnline();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return !session->isOnline(); }, 30s));
    CoreLogCapture log;
    EXPECT_FALSE(boost::make_shared<TokenLinkAction>(token)->execute());
    ASSERT_TRUE(pumpMainLoopUntil([&] { return user.dialogs().size() == 2; }, 30s));
    expectNoToken(log, token);
    EXPECT_FALSE(log.matching("not enqueing").empty());
}

TEST_F(LinkActionsLoopbackTest, ALinkHandedOverBeforeLoginRunsOnceTheLoginOpensTheDataStore)
{
    app.dataStoreFromServer = true;
    EXPECT_TRUE(app.handleOpenUrl("velmordocs://search/INV-2042?page=3", "delegate"));
    EXPECT_TRUE(navigations.events().empty());
    ASSERT_NO_FATAL_FAILURE(login());
    const std::vector<std::string> opened = navigationsWhen(1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].rfind("Search-", 0), 0u) << opened[0];
    EXPECT_EQ(opened[0].substr(opened[0].find(' ')), " page 3 mode 2");

    // Logged in: at once, on the caller's thread.
    ASSERT_NO_FATAL_FAILURE(openStore());
    index(2042, "INV-2042.pdf", "Invoices/INV-2042.pdf", "INV-2042");
    EXPECT_TRUE(app.handleOpenUrl("velmordocs://search/INV-2042?page=4", "delegate"));
    EXPECT_EQ(navigationsWhen(2), (std::vector<std::string>{opened[0], "ChannelNode-2042 page 4 mode 2"}));
}

TEST_F(LinkActionsLoopbackTest, ALocalSearchIsRepeatedOnTheServerOnlyWhileOnline)
{
    ASSERT_NO_FATAL_FAILURE(start());
    browse.setListing("Search/INV-2042", {BrowseModel::document(2042, "INV-2042.pdf", 12)});
    const NodeIDPtr local = store->getSearchFactory()->performGlobalSearch("INV-2042");
    const NodePtr node = NodeFactory::sharedInstance().getNode(local);
    ASSERT_TRUE(node);
    EXPECT_TRUE(boost::make_shared<SearchAgainOnServerAction>(node)->execute());
    const std::vector<std::string> opened = navigationsWhen(1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].find('/'), std::string::npos) << opened[0];
    EXPECT_EQ(opened[0].substr(opened[0].find(' ')), " page 0 mode 0");
    EXPECT_NE(firstElementOf(opened[0]), local->toString());

    // A node without a search, or none.
    EXPECT_FALSE(boost::make_shared<SearchAgainOnServerAction>(
                     NodeFactory::sharedInstance().getNode(NodeID::makeChannelNodeID(2042)))
                     ->execute());
    EXPECT_FALSE(boost::make_shared<SearchAgainOnServerAction>(NodePtr())->execute());

    // Offline, with the store still open, the same local search node is not
    // searched again and nothing navigates.
    server.stopListening();
    session->probeIsOnline();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return !session->isOnline(); }, 30s));
    ASSERT_TRUE(app.getDataStore());
    EXPECT_FALSE(boost::make_shared<SearchAgainOnServerAction>(node)->execute());
    // A marker raised afterwards is the only navigation that follows.
    LinkAction::openNode(NodeID::makeChannelNodeID(7), false, 0);
    const std::vector<std::string> afterOffline = navigationsWhen(2);
    ASSERT_EQ(afterOffline.size(), 2u);
    EXPECT_EQ(afterOffline[1], "ChannelNode-7 page 0 mode 2");
}

} // namespace
