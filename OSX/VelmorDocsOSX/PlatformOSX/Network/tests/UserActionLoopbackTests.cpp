// The create-folder, rename and delete commands end to end: a logged-in
// session whose node policies come from the loopback server's security
// policy, the perform-action request over the platform's transport to the
// server's node tree, and the outcome reported through the user-action
// events, as the user interface would see them. The store's sync
// controller is a recorder, so the sync a command asks for does not run.

#include "Keldar/Data/CreateFolderUserAction.h"
#include "Keldar/Data/DeleteUserAction.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Keldar/Data/RenameUserAction.h"
#include "Keldar/Data/ServerActionEvents.h"
#include "Keldar/Data/ServerNodeAction.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/Data/tests/UserActionEventRecorder.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/LocalisedString.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/Util/ActionRequiringConfirmation.h"
#include "Keldar/Workflow/AppEvents.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/ServerActionLoopbackSupport.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/UserActionLoginTest.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/HasEventHandlers.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Core/SettledSubscriptions.h"
#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/Loopback/SecurityPolicyModel.h"
#include "TestSupport/Loopback/ServerActionModel.h"

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;

// Channel 1 allows every change, channel 2 forbids new folders, channel 3
// forbids deleting.
const char* const kUserActionChannels = R"({"channelConfigs": {
    "open": {"id": 1, "nsthread": 1, "securityPolicy": {"allowTwoWaySync": true, "allowCreateFolderAction": true,
        "allowRenameAction": true, "allowDeleteAction": true}},
    "noFolders": {"id": 2, "nsthread": 2, "securityPolicy": {"allowTwoWaySync": true,
        "allowCreateFolderAction": false, "allowRenameAction": true, "allowDeleteAction": true}},
    "keep": {"id": 3, "nsthread": 3, "securityPolicy": {"allowTwoWaySync": true, "allowCreateFolderAction": true,
        "allowRenameAction": true, "allowDeleteAction": false}}}})";

// Counts the AdditionalSyncRequested events raised while it lives. It has to be made before the
// command runs, since events raised earlier are not seen.
class AdditionalSyncCounter : private HasEventHandlers {
public:
    AdditionalSyncCounter()
    {
        // The handler holds a plain pointer to this object. The id from nextHandlerId() ties the
        // subscription to it, which is what lets the destructor take it back.
        EventBus::sharedInstance().subscribe([this](const EventPtr&) { ++count; }, nextHandlerId(),
                                             typeid(AppEvents::AdditionalSyncRequested));
    }
    // The body of a destructor runs before the members are destroyed, so count still exists while
    // the subscription is removed. Without this, a later event would increment freed memory.
    ~AdditionalSyncCounter() { unsubscribeAndSettle(*this); }
    // Atomic because the handler may increment it on a dispatch thread while a test's wait reads
    // it on the main one.
    std::atomic<int> count{0};
};

// Logs in with the channel policies above and fills the server's tree. Tests then make session
// nodes under the same ids, run commands on them, and compare three things: the events recorded,
// the requests the server received and the tree afterwards.
class UserActionLoopbackTest : public UserActionLoginTest {
protected:
    void SetUp() override
    {
        // The server-wide flags allow all four changes, so where a command is refused for its
        // channel, the refusal comes from that channel's own policy. The login helper waits until
        // the session's policy allows renaming, so that flag has to stay in the list. The macro is
        // needed because a fatal failure inside a helper returns only from the helper.
        ASSERT_NO_FATAL_FAILURE(loginForUserActions(
            kUserActionChannels, {"allowTwoWaySync", "allowCreateFolderAction", "allowRenameAction", "allowDeleteAction"}));
        ASSERT_TRUE(session->versionIsAtLeast(4, 0, 0));
        // Folder 7000 starts with exactly four children, 7101 to 7104. The create-folder test
        // counts them, so a child added here changes the number it expects.
        tree.addFolder(7000, "Projects", 0);
        tree.addDocument(7101, "Plan.docx", 7000);
        tree.addDocument(7102, "Budget.xlsx", 7000);
        tree.addFolder(7103, "Q3", 7000);
        tree.addDocument(7104, "Minutes.docx", 7000);
    }

    void TearDown() override
    {
        // Nothing may be left waiting on a held reply when the session goes.
        tree.release();
        // Tests that stop the server do not start it again themselves; this does it for them, also
        // when an assertion ended the test early.
        server.resumeListening();
    }

    // A node of the session in a channel, written to the store's index.
    NodePtr channelNode(NodeIDPtr id, const std::string& title, bool folder, int channel,
                        std::optional<long long> channelParent = 7000)
    {
        // nsthread selects the channel, and with it the policy from kUserActionChannels: 3 gives
        // the one that forbids deleting. The id is dereferenced below, so it must not be null.
        nlohmann::json json{{"name", title}, {"nodeType", folder ? "FOLDER" : "FILE"}, {"nsthread", channel}};
        // For nullopt the key is left out altogether rather than written as null; that is how a
        // node without a channel parent is made.
        if (channelParent) {
            json["channelParent"] = *channelParent;
        }
        const auto node = boost::make_shared<Node>(*id, JsonWrapper(json.dump()), session);
        // Being in the index lets a test read the title back later and see whether a command
        // changed it.
        store->getNodeIndex()->writeNode(node);
        return node;
    }
    // The node lies under folder 7000, the default parent. It need not exist in the server's tree:
    // 7201 and 7202 are known to the session only, which is enough for checks that send no
    // request.
    NodePtr channelFile(NodeID::value_t id, const std::string& title, int channel = 1)
    {
        return channelNode(NodeID::makeChannelNodeID(id), title, false, channel);
    }
    NodePtr channelFolder(NodeID::value_t id, const std::string& title, int channel = 1)
    {
        return channelNode(NodeID::makeChannelNodeID(id), title, true, channel);
    }

    // A node missing from the index gives an empty title, so the caller's comparison fails with a
    // readable message instead of a null pointer being followed.
    std::string indexedTitle(NodeID::value_t id)
    {
        const NodePtr node = store->getNodeIndex()->getNodeFromIndex(*NodeID::makeChannelNodeID(id));
        return node ? node->getTitle() : std::string();
    }

    // The requests come in the order the server received them, so a test finds its first run at
    // index 0 and the next at 1.
    std::vector<nlohmann::json> actionBodies() const { return performActionBodies(server); }

    static nlohmann::json handle(NodeID::value_t id) { return channelHandleJson(id); }

    // Executes and waits until that many finishes have arrived in all.
    bool executeToFinish(UserAction& action, std::size_t finishes)
    {
        // execute() returns before the outcome is known. The finish arrives as an event while the
        // main loop is pumped.
        action.execute();
        // The count covers the whole test, not this run: a second run passes 2. It is compared for
        // equality, so a surplus finish makes the wait time out and return false.
        return pumpMainLoopUntil([&] { return events.count("Finished") == finishes; }, 30s);
    }

    // Runs the queues dry, so that nothing more is on its way.
    void settle() { ASSERT_TRUE(drainNamedQueues()); }

    // Its entries hold references to the actions they report, so a recorded action stays alive
    // until clear() or the end of the test.
    UserActionEventRecorder events;
};

} // namespace

// One action object is executed three times: without a name, with a name the server refuses, and
// with the same name accepted. The event counts therefore add up over the runs.
TEST_F(UserActionLoopbackTest, ARenameAsksForTheNameThenReportsTheServersRefusalAndLaterItsSuccess)
{
    CoreLogCapture log;
    AdditionalSyncCounter syncs;
    const NodePtr plan = channelFile(7101, "Plan.docx");
    const auto rename = boost::make_shared<RenameUserAction>(plan, "Projects");
    // An action can be offered before it has a name. The name matters only once it is executed.
    ASSERT_TRUE(rename->isReadyToOffer());
    EXPECT_EQ(rename->getDialogTitle(), "Rename Document");
    EXPECT_EQ(rename->getPromptTextForNewName(), "New name:");
    EXPECT_EQ(rename->getAffectsPath(), "Projects");
    EXPECT_EQ(rename->getDefaultNewName(), "Plan.docx");

    rename->execute();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return events.count("InteractionRequired") == 1; }));
    settle();
    // Checked after settle(), because a missing Started event or request proves nothing while work
    // is still queued.
    EXPECT_EQ(events.kinds(), (std::vector<std::string>{"InteractionRequired"}));
    EXPECT_TRUE(actionBodies().empty());

    rename->setNewName("Plan B.docx");
    // The script covers a single request: the next run sends the same name without any script and
    // succeeds.
    tree.scriptRefusal("NotSupported", "Folder is read-only");
    ASSERT_TRUE(executeToFinish(*rename, 1));
    ASSERT_EQ(actionBodies().size(), 1u);
    EXPECT_EQ(actionBodies()[0]["action"],
              (nlohmann::json{{"actionType", "rename"}, {"entities", {handle(7101)}}, {"newName", "Plan B.docx"}}));
    const UserActionEventRecorder::Entry refused = events.last("Finished");
    EXPECT_EQ(refused.action, rename);
    EXPECT_FALSE(refused.succeeded);
    // The user gets the server's own text, not a general message.
    EXPECT_EQ(refused.errorMessage, "Folder is read-only");
    const auto failures = log.matching("Server action failed. \n Action=");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].channel, "ServerAction");
    EXPECT_EQ(failures[0].level, "ERROR");
    // The refused request left the server's tree as it was.
    EXPECT_EQ(tree.nameOf(7101), "Plan.docx");

    // Run again with the same name: the server renames and reports an update.
    ASSERT_TRUE(executeToFinish(*rename, 2));
    EXPECT_TRUE(events.last("Finished").succeeded);
    EXPECT_EQ(events.last("Finished").errorMessage, "");
    EXPECT_EQ(tree.nameOf(7101), "Plan B.docx");
    // The store's sync controller only records, so no sync can have brought this title in. It got
    // into the index through the handling of the command's success.
    EXPECT_EQ(indexedTitle(7101), "Plan B.docx");
    // The request for a sync is an event of its own and may come after the finish, so it is waited
    // for.
    EXPECT_TRUE(pumpMainLoopUntil([&] { return syncs.count == 1; }));
    settle();
    // The first execute left only InteractionRequired: asking for a name does not count as a
    // start. Each of the two real runs adds one Started and one Finished.
    EXPECT_EQ(events.kinds(),
              (std::vector<std::string>{"InteractionRequired", "Started", "Finished", "Started", "Finished"}));
    EXPECT_EQ(actionBodies().size(), 2u);
}

TEST_F(UserActionLoopbackTest, AnUnchangedOrEmptyNameAsksAgainAndASuccessCodeInARefusalCountsAsSuccess)
{
    const NodePtr budget = channelFile(7102, "Budget.xlsx");
    const auto rename = boost::make_shared<RenameUserAction>(budget, "Projects");
    // The first name equals the node's present title and the second is empty. Neither is ready to
    // execute, so each execute asks for a name again, which gives the two events awaited below.
    for (const char* name : {"Budget.xlsx", ""}) {
        rename->setNewName(name);
        EXPECT_FALSE(rename->isReadyToExecute()) << name;
        rename->execute();
    }
    ASSERT_TRUE(pumpMainLoopUntil([&] { return events.count("InteractionRequired") == 2; }));

    rename->setNewName("Budget 2025.xlsx");
    EXPECT_TRUE(rename->isReadyToExecute());
    // This reply is a refusal in form, but its result code says Success. The user action goes by
    // the code.
    tree.scriptRefusal("Success", "Renamed; the old name stays visible until the next sync");
    ASSERT_TRUE(executeToFinish(*rename, 1));
    EXPECT_TRUE(events.last("Finished").succeeded);
    EXPECT_EQ(events.last("Finished").errorMessage, "Renamed; the old name stays visible until the next sync");
    // The two levels differ here: the server action still counts as failed while the user action
    // finished as succeeded, with the server's message passed on.
    EXPECT_FALSE(rename->getServerAction()->getSuccess());
    settle();
    EXPECT_EQ(events.count("InteractionRequired"), 2u);
    // Only the third execute sent a request; the two that asked for a name sent none.
    EXPECT_EQ(actionBodies().size(), 1u);
}

// Each fault strikes a rename the session still considers viable, so the run starts and has to end
// with a failed finish.
TEST_F(UserActionLoopbackTest, ACutConnectionOrAServerDownFinishesWithTheTransportsMessage)
{
    CoreLogCapture log;
    const NodePtr plan = channelFile(7101, "Plan.docx");
    // Looking for the path at position 0 is a prefix test, so a ping with a query after its path
    // counts too. The requests are copied first so that both iterators belong to the same list.
    const auto pings = [&] {
        const auto requests = server.requests();
        return std::count_if(requests.begin(), requests.end(), [](const RecordedRequest& request) {
            return request.target.rfind(DeviceApiModel::PingPath, 0) == 0;
        });
    };
    // Taken before the first fault, since pings made during the login would otherwise satisfy the
    // wait in the second case.
    const auto pingsAtStart = pings();
    struct Case {
        std::string what;
        std::function<void()> fault;
    };
    // The order matters: the second case waits for the ping that the dropped connection of the
    // first one causes. Run first or alone, it would wait in vain.
    const std::vector<Case> cases{
        {"connection dropped", [&] { tree.scriptDropped(); }},
        {"server down",
         [&] {
             // The lost connection before has the session ping the server.
             // A ping that met the stopped server would take the session
             // offline, and a rename is not even viable then: no finish.
             ASSERT_TRUE(pumpMainLoopUntil(
                 [&] { return pings() > pingsAtStart && !session->getConnectionProbe() && session->isOnline(); },
                 30s));
             server.stopListening();
         }},
    };
    // Goes up by one with each case, because the recorder is not cleared between them: the first
    // waits for 1 finish, the second for 2.
    std::size_t finishes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto rename = boost::make_shared<RenameUserAction>(plan, "Projects");
        rename->setNewName("Plan C.docx");
        // The fault comes last before the execute, while the session still believes it is online.
        c.fault();
        ASSERT_TRUE(executeToFinish(*rename, ++finishes));

        const UserActionEventRecorder::Entry finished = events.last("Finished");
        EXPECT_EQ(finished.action, rename);
        EXPECT_FALSE(finished.succeeded);
        EXPECT_FALSE(finished.errorMessage.empty());
        // The transport's wording is not pinned down, only that there is one and that it is not
        // the general failure text.
        EXPECT_NE(finished.errorMessage, LocalisedString::channelAction_general_Failure());
        const boost::shared_ptr<ServerNodeAction> serverAction = rename->getServerAction();
        ASSERT_TRUE(serverAction);
        EXPECT_EQ(serverAction->getResultCode(), 6);
        EXPECT_EQ(serverAction->getResultMessage(), finished.errorMessage);
        // The log spans both cases, so the message is part of the search. One match each time also
        // means the two faults are worded differently; with equal texts the second case would find
        // two.
        const auto failures =
            log.matching("Server action failed with response code 0 and message " + finished.errorMessage);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].channel, "ServerAction");
    }
    settle();
    EXPECT_EQ(events.count("Finished"), cases.size());
    EXPECT_EQ(tree.nameOf(7101), "Plan.docx");
}

// Follows a delete whose reply is held back, to see who keeps the action alive and which outcome
// events it listens to.
TEST_F(UserActionLoopbackTest, TheOutcomeOfItsOwnServerActionEndsTheRunOnceAndKeepsTheActionAlive)
{
    const NodePtr minutes = channelFile(7104, "Minutes.docx");
    tree.hold();
    // A weak pointer lets the test watch the action's lifetime without prolonging it.
    boost::weak_ptr<DeleteUserAction> weak;
    {
        // The inner scope drops the test's only strong reference while the request is still under
        // way.
        const auto deletion = boost::make_shared<DeleteUserAction>(NodeList{minutes}, "Projects");
        deletion->setConfirmed();
        deletion->execute();
        weak = deletion;
    }
    ASSERT_TRUE(pumpMainLoopUntil([&] { return tree.waitingHeld(); }, 30s));
    ASSERT_FALSE(weak.expired());
    // Only the server action is kept. The reference from lock() ends with this statement, so the
    // user action is not held by the test.
    const boost::shared_ptr<ServerNodeAction> ours = weak.lock()->getServerAction();
    ASSERT_TRUE(ours);

    // Another server action's outcome is not ours.
    const auto other = boost::make_shared<DeleteChannelNodeAction>(session, NodeList{minutes});
    // The other action deletes the same node in the same session, so only its identity tells its
    // outcome from the awaited one.
    EventBus::sharedInstance().raise(boost::make_shared<ServerActionSucceeded>(other), DispatchType::WorkerThread);
    EventBus::sharedInstance().raise(boost::make_shared<ServerActionFailed>(other), DispatchType::WorkerThread);
    settle();
    EXPECT_EQ(events.count("Finished"), 0u);

    tree.release();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return events.count("Finished") == 1; }, 30s));
    {
        // The entry copied here holds the action too. The scope ends that reference before the
        // test waits for the action to expire.
        const UserActionEventRecorder::Entry finished = events.last("Finished");
        ASSERT_TRUE(finished.action);
        EXPECT_EQ(finished.action.get(), static_cast<UserAction*>(weak.lock().get()));
        EXPECT_TRUE(finished.succeeded);
    }
    EXPECT_FALSE(tree.has(7104));

    // A late second outcome of the same server action changes nothing.
    EventBus::sharedInstance().raise(boost::make_shared<ServerActionFailed>(ours), DispatchType::WorkerThread);
    // Failure and success are both raised again for the finished server action. The count staying
    // at 1 shows that neither is reported a second time.
    EventBus::sharedInstance().raise(boost::make_shared<ServerActionSucceeded>(ours), DispatchType::WorkerThread);
    settle();
    EXPECT_EQ(events.count("Finished"), 1u);
    EXPECT_TRUE(weak.lock()->getSucceeded());
    // The recorder's entries are what still keeps the finished action alive. Once they are gone it
    // must expire, though perhaps only after the main loop has run.
    events.clear();
    EXPECT_TRUE(pumpMainLoopUntil([&] { return weak.expired(); }));
}

// Checks one table of commands three times: with a current server, with one that is too old, and
// offline.
TEST_F(UserActionLoopbackTest, CommandsAreOfferedByNodeKindChannelParentPolicyAndServer)
{
    const NodePtr openFolder = channelFolder(7103, "Q3");
    const NodePtr noFoldersFolder = channelFolder(7201, "Scans", 2);
    const NodePtr openFile = channelFile(7101, "Plan.docx");
    const NodePtr keptFile = channelFile(7202, "Contract.pdf", 3);
    const NodePtr formInstance = channelNode(NodeID::makeFormInstanceNodeID(31), "Inspection", false, 1);
    // A channel node in an open channel whose only difference is the missing channel parent, so
    // the refusals below come from that alone.
    const NodePtr orphan = channelNode(NodeID::makeChannelNodeID(7203), "Loose.txt", false, 1, std::nullopt);
    const NodePtr local = boost::make_shared<Node>(*NodeID::make(NodeClasses::LocalFile, 5), "Notes.txt");
    const NodePtr localFolder = boost::make_shared<Node>(*NodeID::make(NodeClasses::LocalFile, 6), "Drafts");
    // Made a folder so that the refusal to create a folder in it comes from its being local, not
    // from its being a file.
    localFolder->setNodeType(Node::NODE_TYPE_FOLDER);

    struct Case {
        std::string what;
        // A factory rather than an action, so that each pass asks a fresh action under the version
        // and connection of that moment.
        std::function<boost::shared_ptr<UserAction>()> make;
        bool offered;
    };
    const auto createFolder = [](const NodePtr& node) {
        return [node] { return boost::make_shared<CreateFolderUserAction>(node, "Projects"); };
    };
    const auto renameOf = [](const NodePtr& node) {
        return [node] { return boost::make_shared<RenameUserAction>(node, "Projects"); };
    };
    // The list is captured by value. The braced lists in the table are temporaries that are gone
    // by the time the factory is called.
    const auto deleteOf = [](const NodeList& nodes) {
        return [nodes] { return boost::make_shared<DeleteUserAction>(nodes, "Projects"); };
    };
    // For a delete, one unsuitable node refuses the whole selection: openFile can be deleted, yet
    // together with keptFile or the local node nothing is offered.
    const std::vector<Case> cases{
        {"create folder in an open channel folder", createFolder(openFolder), true},
        {"create folder where the channel forbids folders", createFolder(noFoldersFolder), false},
        {"create folder in a channel file", createFolder(openFile), false},
        {"create folder in a local folder", createFolder(localFolder), false},
        {"rename a channel file", renameOf(openFile), true},
        {"rename a local node", renameOf(local), false},
        {"rename a form instance under a channel parent", renameOf(formInstance), true},
        {"rename a channel node without a channel parent", renameOf(orphan), false},
        {"delete a channel folder and file", deleteOf({openFolder, openFile}), true},
        {"delete with one node that forbids deleting", deleteOf({openFile, keptFile}), false},
        {"delete a channel node without a channel parent", deleteOf({orphan}), false},
        {"delete with a local node", deleteOf({openFile, local}), false},
        {"delete nothing", deleteOf({}), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.make()->isReadyToOffer(), c.offered) << c.what;
    }

    // 3.9 lies just below the required 4.0, so the commands offered a moment ago are refused too.
    config->setServerVersion("3.9");
    for (const Case& c : cases) {
        EXPECT_FALSE(c.make()->isReadyToOffer()) << c.what << " at 3.9";
    }
    // Back to the lowest accepted version. The check that follows shows commands are offered
    // again, so that the refusals below come from being offline and not from the version.
    config->setServerVersion("4.0.0.0");
    ASSERT_TRUE(renameOf(openFile)()->isReadyToOffer());

    server.stopListening();
    // Stopping the listener does not by itself tell the session anything; the probe makes it
    // notice.
    session->probeIsOnline();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return !session->isOnline(); }, 30s));
    for (const Case& c : cases) {
        EXPECT_FALSE(c.make()->isReadyToOffer()) << c.what << " offline";
    }
}

TEST_F(UserActionLoopbackTest, ACreatedFolderTakesTheEnteredNameInsideTheNode)
{
    // This node is folder 7000 itself, so it needs a parent other than the default 7000.
    const NodePtr projects = channelNode(NodeID::makeChannelNodeID(7000), "Projects", true, 1, 6999);
    const auto create = boost::make_shared<CreateFolderUserAction>(projects, "Team");
    // The affected path is the given path plus the node's title, since the new folder goes inside
    // the node. A rename reports the given path alone.
    EXPECT_EQ(create->getAffectsPath(), "Team/Projects");
    EXPECT_EQ(create->getDialogTitle(), "Create Folder");
    EXPECT_EQ(create->getPromptTextForNewName(), "New name:");
    EXPECT_EQ(create->getDefaultNewName(), "New Folder");
    create->execute();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return events.count("InteractionRequired") == 1; }));

    // The default name is only a suggestion: the execute above asked for a name although one was
    // on offer. It counts once it has been set.
    create->setNewName(create->getDefaultNewName());
    ASSERT_TRUE(executeToFinish(*create, 1));
    EXPECT_TRUE(events.last("Finished").succeeded);
    EXPECT_EQ(actionBodies().at(0)["action"],
              (nlohmann::json{{"actionType", "createFolder"}, {"entities", {handle(7000)}}, {"newName", "New Folder"}}));
    // The four children from SetUp and the new folder, which the tree puts last.
    ASSERT_EQ(tree.childrenOf(7000).size(), 5u);
    EXPECT_EQ(tree.nameOf(tree.childrenOf(7000).back()), "New Folder");
}

// The confirmation outlives a refusal: the second run needs no new setConfirmed() and asks no new
// question.
TEST_F(UserActionLoopbackTest, ADeleteIsConfirmedOnceAndRunsAgainAfterARefusal)
{
    CoreLogCapture log;
    const NodePtr q3 = channelFolder(7103, "Q3");
    const auto deletion = boost::make_shared<DeleteUserAction>(NodeList{q3}, "Projects");
    ASSERT_TRUE(deletion->isReadyToOffer());
    deletion->execute();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return events.count("InteractionRequired") == 1; }));
    EXPECT_TRUE(actionBodies().empty());

    deletion->setConfirmed();
    tree.scriptRefusal("Unauthorised", "Not yours to delete");
    ASSERT_TRUE(executeToFinish(*deletion, 1));
    EXPECT_FALSE(events.last("Finished").succeeded);
    EXPECT_EQ(events.last("Finished").errorMessage, "Not yours to delete");
    EXPECT_TRUE(tree.has(7103));

    ASSERT_TRUE(executeToFinish(*deletion, 2));
    EXPECT_TRUE(events.last("Finished").succeeded);
    EXPECT_FALSE(tree.has(7103));
    const auto bodies = actionBodies();
    ASSERT_EQ(bodies.size(), 2u);
    // Unlike a rename or a new folder, a delete carries no newName.
    EXPECT_EQ(bodies[1]["action"], (nlohmann::json{{"actionType", "delete"}, {"entities", {handle(7103)}}}));
    settle();
    EXPECT_EQ(events.count("InteractionRequired"), 1u);
    // This channel carries the warning for a command that was not viable when executed, so its
    // being empty means neither run was dropped.
    EXPECT_TRUE(log.onChannel("UserAction").empty());
}

TEST_F(UserActionLoopbackTest, ADeleteConfirmedAndThenTakenOfflineIsDroppedWithAWarning)
{
    CoreLogCapture log;
    const NodePtr plan = channelFile(7101, "Plan.docx");
    const auto deletion = boost::make_shared<DeleteUserAction>(NodeList{plan}, "Projects");
    // Confirmed beforehand, so that the lost connection is the only thing left to stop the delete.
    deletion->setConfirmed();
    server.stopListening();
    session->probeIsOnline();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return !session->isOnline(); }, 30s));

    deletion->execute();
    // A dropped command raises no event to wait for, so the queues are run dry instead.
    settle();
    const auto warnings = log.onChannel("UserAction");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].level, "WARN");
    EXPECT_EQ(warnings[0].message, "Delete was not viable when execute was called");
    EXPECT_TRUE(events.entries().empty());
    // The command was dropped before a server action was made, so there is none to ask for a
    // result.
    EXPECT_FALSE(deletion->getServerAction());
    EXPECT_TRUE(actionBodies().empty());
}

// The confirmation and dialog texts need no server.
TEST(UserActionTextsTest, DeleteAndRenameDialogsAreWordedFromTheSelection)
{
    const auto node = [](NodeID::value_t id, const std::string& title, const std::string& type) {
        const auto made = boost::make_shared<Node>(*NodeID::makeChannelNodeID(id), title);
        made->setNodeType(type);
        return made;
    };
    const NodePtr q3 = node(1, "Q3", Node::NODE_TYPE_FOLDER);
    const DeleteUserAction folder(NodeList{q3}, "Projects");
    // The texts are read through the confirmation interface, the view of the action that a dialog
    // needs.
    const ActionRequiringConfirmation& folderDialog = folder;
    EXPECT_EQ(folderDialog.getDialogTitle(), "Delete Folder");
    EXPECT_EQ(folderDialog.getDescriptionText(),
              "Delete 'Q3' from 'Projects'? This will remove it from all libraries and permanently delete it from the "
              "Source Location.");
    const DeleteUserAction files(
        NodeList{node(2, "a.txt", Node::NODE_TYPE_FILE), node(3, "b.txt", Node::NODE_TYPE_FILE),
                 node(4, "c.txt", Node::NODE_TYPE_FILE)},
        "Inbox");
    const ActionRequiringConfirmation& filesDialog = files;
    EXPECT_EQ(filesDialog.getDialogTitle(), "Delete Documents");
    // With several nodes the text gives their number instead of a title: three files become '3
    // documents'.
    EXPECT_EQ(filesDialog.getDescriptionText(),
              "Delete 3 documents from 'Inbox'? This will remove it from all libraries and permanently delete it from "
              "the Source Location.");
    EXPECT_EQ(folder.name(), "Delete");
    EXPECT_EQ(folder.getLibraryPath(), "Projects");

    struct TitleCase {
        std::string type;
        std::string title;
    };
    // A node of unknown type has no word to add, so the title ends after 'Rename' and its space.
    for (const TitleCase& c : {TitleCase{Node::NODE_TYPE_FILE, "Rename Document"},
                               TitleCase{Node::NODE_TYPE_FOLDER, "Rename Folder"}, TitleCase{"", "Rename "}}) {
        RenameUserAction rename(node(5, "x", c.type), "Projects");
        EXPECT_EQ(rename.getDialogTitle(), c.title) << c.type;
        EXPECT_EQ(rename.name(), "Rename");
    }
}
