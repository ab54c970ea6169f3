// The server node actions end to end: a logged-in session sends the
// perform-action request over the platform's transport to the loopback
// server's node tree, and the reply is applied to the store's real node
// index. The store's sync controller is a recorder, so the sync the actions
// ask for does not run.

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Keldar/Data/ServerActionEvents.h"
#include "Keldar/Data/ServerNodeAction.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/LocalisedString.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/ServerActionLoopbackSupport.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/HasEventHandlers.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Core/SettledSubscriptions.h"
#include "TestSupport/Loopback/ServerActionModel.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;

// The events of the run, in arrival order, with whether they arrived off
// the main thread.
class ServerActionEvents : private HasEventHandlers {
public:
    // Subscribes to each type as a whole, so the events of every action are recorded until
    // watchOnly() narrows it. The handlers capture a bare this, which ties the object to its
    // address and makes the destructor's clean-up necessary.
    ServerActionEvents()
    {
        watch<ServerActionStarted>("Started");
        watch<ServerActionSucceeded>("Succeeded");
        watch<ServerActionFailed>("Failed");
        watch<AppEvents::AdditionalSyncRequested>("AdditionalSyncRequested");
        watch<NodeEvents::NodeInvalidatedChildren>("NodeInvalidatedChildren");
    }
    // Only the events about this action, from now on.
    void watchOnly(const ServerNodeAction& action)
    {
        // The broad subscriptions have to go first: left in place, they would record each event of
        // this action a second time beside the narrow ones. Lines recorded before the call are
        // kept.
        unsubscribeAll();
        for (const std::type_info* type :
             {&typeid(ServerActionStarted), &typeid(ServerActionSucceeded), &typeid(ServerActionFailed)}) {
            // The action given as the last argument limits the subscription to events about it.
            // The two event types without an action are not subscribed again, so a narrowed
            // recorder no longer sees them.
            EventBus::sharedInstance().subscribe([this](const EventPtr& event) { record(event); }, nextHandlerId(),
                                                 *type, action);
        }
    }
    // Events arrive on other threads and the handlers use this, so they must be finished with
    // before mutex_ and lines_ are destroyed. The destructor body runs ahead of the members'
    // destruction, which gives that order.
    ~ServerActionEvents() { unsubscribeAndSettle(*this); }

    // Returns a copy taken under the lock, so a test can walk through it while further events are
    // still being recorded.
    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    bool allOffMainThread() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return allOffMain_;
    }
    // Compares whole lines, not prefixes. Events about an action carry its hash, so with hash 42
    // the line to ask for is "Started 42"; only events without an action are found by their bare
    // name.
    std::size_t count(const std::string& line) const
    {
        // lines() takes the lock itself. Locking mutex_ here as well would lock it twice on one
        // thread, which std::mutex does not allow.
        const auto all = lines();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), line));
    }

private:
    // E alone decides what is subscribed to; the text of the recorded line is chosen in record()
    // from the event's dynamic type. A new event type therefore needs a branch there too, or it is
    // recorded as an empty line.
    template <class E>
    void watch(const std::string&)
    {
        EventBus::sharedInstance().subscribe([this](const EventPtr& event) { record(event); }, nextHandlerId(),
                                             typeid(E));
    }
    // Runs on whichever thread delivers the event. The line is built from locals first, and the
    // lock is held only to append it and to update the thread flag, so both change together.
    void record(const EventPtr& event)
    {
        std::string line;
        if (dynamic_cast<const ServerActionStarted*>(event.get())) {
            line = "Started";
        } else if (dynamic_cast<const ServerActionSucceeded*>(event.get())) {
            line = "Succeeded";
        } else if (dynamic_cast<const ServerActionFailed*>(event.get())) {
            line = "Failed";
        } else if (dynamic_cast<const AppEvents::AdditionalSyncRequested*>(event.get())) {
            line = "AdditionalSyncRequested";
        } else if (const auto* invalidated = dynamic_cast<const NodeEvents::NodeInvalidatedChildren*>(event.get())) {
            line = "NodeInvalidatedChildren " + invalidated->getID()->toString();
        }
        // Events about an action get its hash after a space, such as "Succeeded 42". The space
        // matters to callers that match by ending: " 42" does not match "Succeeded 142".
        if (const auto* about = dynamic_cast<const ServerActionEvent*>(event.get())) {
            line += " " + std::to_string(about->getAction()->getHashCode());
        }
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
        // One event on the main thread turns the flag false for good; later events cannot turn it
        // back.
        allOffMain_ = allOffMain_ && std::this_thread::get_id() != mainThread_;
    }

    // The thread that constructs the recorder counts as the main one, so it has to be created on
    // the test's own thread.
    const std::thread::id mainThread_ = std::this_thread::get_id();
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    // Starts true, so a recorder that has seen nothing also reports that all was off the main
    // thread. The answer means something only beside a check that events arrived.
    bool allOffMain_ = true;
};

// Each test starts with a logged-in session, an open store and a small server tree. The server's
// tree and the client's index are filled separately: a node in the tree is unknown to the index
// until a test calls indexed().
class ServerNodeActionLoopbackTest : public LoggedInLoopbackTest {
protected:
    void SetUp() override
    {
        DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
        makers.syncController = [](const DataStorePtr&) { return boost::make_shared<SyncControllerRecorder>(); };
        // A fatal assertion inside a helper only returns from that helper. The wrapper makes SetUp
        // stop as well, so the tree is not filled and the test body does not run after a failed
        // login.
        ASSERT_NO_FATAL_FAILURE(loginAndOpenStore(makers));
        // Board holds three documents and Archive is empty. The tests count on this: a folder
        // created in Board is its fourth child, and a copy into Archive is its first.
        tree.addFolder(7000, "Board", 0);
        tree.addDocument(7101, "Agenda.docx", 7000);
        tree.addDocument(7102, "Budget.xlsx", 7000);
        tree.addDocument(7103, "Q3 Forecast.pptx", 7000);
        tree.addFolder(7200, "Archive", 0);
    }

    // A channel node, written to the store's node index.
    NodePtr indexed(NodeID::value_t id, const std::string& title)
    {
        // The title is the client's own and is not compared with the tree, so callers repeat the
        // one given in SetUp. Writing to the index sends nothing to the server.
        const NodePtr node = boost::make_shared<Node>(*NodeID::makeChannelNodeID(id), title);
        store->getNodeIndex()->writeNode(node);
        return node;
    }

    bool inIndex(NodeID::value_t id)
    {
        return static_cast<bool>(store->getNodeIndex()->getNodeFromIndex(*NodeID::makeChannelNodeID(id)));
    }

    std::vector<nlohmann::json> actionBodies() const { return performActionBodies(server); }

    static nlohmann::json handle(NodeID::value_t id) { return channelHandleJson(id); }

    // Runs the action and waits for the event that ends its run.
    bool runToEnd(const boost::shared_ptr<ServerNodeAction>& action)
    {
        // The hash ties the wait to this action, so the end of another action's run does not
        // satisfy it.
        const std::string tag = " " + std::to_string(action->getHashCode());
        action->execute();
        // Waits for one end event, whichever kind, and returns false if none comes within 30 s. An
        // action can go through here only once, since a second run would bring the sum to 2.
        // Started is not waited for, so a caller that needs it must wait for it separately.
        return pumpMainLoopUntil(
            [&] { return events.count("Succeeded" + tag) + events.count("Failed" + tag) == 1; }, 30s);
    }

    ServerActionModel tree{server, model};
    // Declared last and so destroyed first: its subscriptions end while the tree and the base
    // fixture's session and store still exist. It also records from before SetUp, so events raised
    // during login would show up in lines().
    ServerActionEvents events;
};

} // namespace

TEST_F(ServerNodeActionLoopbackTest, ADeleteSendsTheHandlesInSelectionOrderAndTakesTheNodesOutOfTheIndex)
{
    const NodePtr agenda = indexed(7101, "Agenda.docx");
    const NodePtr budget = indexed(7102, "Budget.xlsx");
    ASSERT_TRUE(inIndex(7101) && inIndex(7102));
    // The selection runs against the order of the ids, 7102 before 7101, so a request that sorted
    // its handles would fail the comparison below.
    const auto action = boost::make_shared<DeleteChannelNodeAction>(session, NodeList{budget, agenda});
    const std::string tag = " " + std::to_string(action->getHashCode());
    ASSERT_TRUE(runToEnd(action));

    ASSERT_EQ(actionBodies().size(), 1u);
    EXPECT_EQ(actionBodies()[0],
              (nlohmann::json{{"action", {{"actionType", "delete"}, {"entities", {handle(7102), handle(7101)}}}}}));
    EXPECT_TRUE(action->getSuccess());
    EXPECT_EQ(action->getResultCode(), 1);
    EXPECT_FALSE(tree.has(7101) || tree.has(7102));
    EXPECT_FALSE(inIndex(7101));
    EXPECT_FALSE(inIndex(7102));
    // The request for a sync is an event of its own and may come after Succeeded, so the end of
    // the run does not guarantee that it has been recorded.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return events.count("AdditionalSyncRequested") == 1; }));
    std::vector<std::string> ours;
    for (const std::string& line : events.lines()) {
        // Keeps the lines that end in this action's tag. The length check comes first because the
        // subtraction is unsigned and would wrap round on a shorter line. With hash 42, "Succeeded
        // 42" has 12 characters and the tag 3, so the comparison starts at position 9.
        if (line.size() > tag.size() && line.compare(line.size() - tag.size(), tag.size(), tag) == 0) {
            ours.push_back(line);
        }
    }
    EXPECT_EQ(ours, (std::vector<std::string>{"Started" + tag, "Succeeded" + tag}));
    EXPECT_EQ(events.count("Started" + tag), 1u);
    EXPECT_TRUE(events.allOffMainThread());
    EXPECT_EQ(action->getProgressDialogueMessage(), "Deleting...");
}

TEST_F(ServerNodeActionLoopbackTest, ACreatedFolderIsWrittenToTheIndexAndItsParentIsListedAgain)
{
    const NodePtr board = indexed(7000, "Board");
    // For a new folder the selected node is the parent, which is why the request below carries
    // Board's handle as its entity.
    const auto action = boost::make_shared<CreateFolderChannelNodeAction>(session, NodeList{board});
    EXPECT_EQ(action->getDefaultNewName(), "New Folder");
    // The default name is only a proposal. Until setNewName() is called the action has no valid
    // name, even though getDefaultNewName() already returns one.
    EXPECT_FALSE(action->isNewNameValid());
    action->setNewName("Minutes 2024");
    EXPECT_TRUE(action->isNewNameValid());
    ASSERT_TRUE(runToEnd(action));

    EXPECT_EQ(actionBodies()[0]["action"],
              (nlohmann::json{{"actionType", "createFolder"}, {"entities", {handle(7000)}}, {"newName", "Minutes 2024"}}));
    const std::vector<std::int64_t> children = tree.childrenOf(7000);
    ASSERT_EQ(children.size(), 4u);
    // The new folder's id is given out on the server side, so it is read from the tree: the three
    // documents of SetUp come first and the new child is last.
    const NodePtr created = store->getNodeIndex()->getNodeFromIndex(*NodeID::makeChannelNodeID(children.back()));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->getTitle(), "Minutes 2024");
    // The event names the parent, not the new folder, and may arrive after the run has ended.
    EXPECT_TRUE(pumpMainLoopUntil([&] { return events.count("NodeInvalidatedChildren ChannelNode-7000") == 1; }));
}

TEST_F(ServerNodeActionLoopbackTest, ACopyProposesAndSendsItsNameAndAMoveSendsOnlyTheDestination)
{
    const NodePtr forecast = indexed(7103, "Q3 Forecast.pptx");
    const NodePtr archive = indexed(7200, "Archive");
    const auto copy = boost::make_shared<CopyNodeChannelNodeAction>(session, NodeList{forecast});
    EXPECT_EQ(copy->getDefaultNewName(), "Copy of Q3 Forecast.pptx");
    copy->setNewName(copy->getDefaultNewName());
    copy->setDestination(archive);
    // The copy has to end before the move starts. The order of the two bodies and the copy's place
    // as first child of Archive both rest on it.
    ASSERT_TRUE(runToEnd(copy));
    const auto move = boost::make_shared<MoveNodeChannelNodeAction>(session, NodeList{forecast});
    move->setDestination(archive);
    ASSERT_TRUE(runToEnd(move));

    const auto bodies = actionBodies();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0]["action"], (nlohmann::json{{"actionType", "copy"},
                                                   {"entities", {handle(7103)}},
                                                   {"newName", "Copy of Q3 Forecast.pptx"},
                                                   {"newParent", handle(7200)}}));
    // The whole action object is compared, so a newName sent along with a move would fail here.
    EXPECT_EQ(bodies[1]["action"],
              (nlohmann::json{{"actionType", "move"}, {"entities", {handle(7103)}}, {"newParent", handle(7200)}}));
    EXPECT_TRUE(copy->getSuccess() && move->getSuccess());
    EXPECT_EQ(tree.parentOf(7103), 7200);
    ASSERT_EQ(tree.childrenOf(7200).size(), 2u);
    EXPECT_EQ(tree.nameOf(tree.childrenOf(7200)[0]), "Copy of Q3 Forecast.pptx");
    EXPECT_FALSE(move->actionRequiringName());
}

TEST_F(ServerNodeActionLoopbackTest, RefusalsAndTransportFailuresEndInFailedWithTheirCodeAndText)
{
    CoreLogCapture log;
    const NodePtr board = indexed(7000, "Board");

    // The answer must be scripted before the action runs, as it is meant for the request that
    // follows.
    tree.scriptRefusal("AlreadyExists", "Name taken");
    const auto refused = boost::make_shared<CreateFolderChannelNodeAction>(session, NodeList{board});
    refused->setNewName("Drafts");
    ASSERT_TRUE(runToEnd(refused));
    EXPECT_FALSE(refused->getSuccess());
    // The result code tells the kinds of failure apart: 5 for a refusal, whether scripted or the
    // model's own as in the rename below, and 6 for the 503 reply.
    EXPECT_EQ(refused->getResultCode(), 5);
    EXPECT_EQ(refused->getResultMessage(), "Name taken");
    // Asserted rather than expected, because the next line reads element 0 and an empty result
    // would be read out of bounds.
    ASSERT_EQ(log.matching("Server action failed. \n Action=").size(), 1u);
    EXPECT_EQ(log.matching("Server action failed. \n Action=")[0].channel, "ServerAction");

    tree.scriptStatus(503, "maintenance");
    const auto unavailable = boost::make_shared<CreateFolderChannelNodeAction>(session, NodeList{board});
    unavailable->setNewName("Drafts");
    ASSERT_TRUE(runToEnd(unavailable));
    EXPECT_EQ(unavailable->getResultCode(), 6);
    EXPECT_NE(unavailable->getResultMessage().find("maintenance"), std::string::npos)
        << unavailable->getResultMessage();
    EXPECT_EQ(log.matching("Server action failed with response code 503").size(), 1u);

    // A taken name is the model's own refusal, not a scripted one.
    const auto taken = boost::make_shared<RenameNodeChannelNodeAction>(session, NodeList{indexed(7101, "Agenda.docx")});
    // Budget.xlsx is the name of 7102, which lies in the same folder as 7101.
    taken->setNewName("Budget.xlsx");
    ASSERT_TRUE(runToEnd(taken));
    EXPECT_EQ(taken->getResultCode(), 5);
    EXPECT_EQ(tree.nameOf(7101), "Agenda.docx");

    EXPECT_EQ(events.count("AdditionalSyncRequested"), 0u);
    EXPECT_EQ(events.count("Succeeded"), 0u);
}

TEST_F(ServerNodeActionLoopbackTest, WithoutAServerTheRunFailsAtOnceAndSendsNothing)
{
    const NodePtr agenda = indexed(7101, "Agenda.docx");
    const auto action = boost::make_shared<DeleteChannelNodeAction>(boost::shared_ptr<Server>(), NodeList{agenda});
    const std::string tag = " " + std::to_string(action->getHashCode());
    ASSERT_TRUE(runToEnd(action));
    // Both are raised at once on the worker pool, which may deliver them in
    // either order.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return events.count("Started" + tag) == 1; }, 30s));
    std::vector<std::string> lines = events.lines();
    // Sorting takes the arrival order out of the comparison: "Failed" comes before "Started" by
    // its first letter. The full list is compared, so a request for a sync recorded by then would
    // fail it too.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"Failed" + tag, "Started" + tag}));
    EXPECT_EQ(action->getResultCode(), 0);
    EXPECT_EQ(action->getResultMessage(), "");
    EXPECT_FALSE(action->getServerActionRequest());
    EXPECT_TRUE(actionBodies().empty());
}

TEST_F(ServerNodeActionLoopbackTest, AChangeThatCannotBeAppliedIsLoggedAndTheOthersStillApply)
{
    CoreLogCapture log;
    const NodePtr agenda = indexed(7101, "Agenda.docx");
    // This node is in the index but not in the server's tree, so its disappearance below can come
    // only from the extra delete change.
    indexed(7300, "Stale");
    const std::string library = R"({"id": 7400, "type": "com.velmor.zyr.client.Library"})";
    const std::string channel = R"("type": "com.velmor.zyr.model.ChannelNode")";
    // Four changes added to the rename's own: an update whose entity has an unusable id, an add
    // with no entity, a change for a library instead of a channel node, and a delete that can be
    // applied. The delete stands last to show that the ones before it do not stop the rest. The
    // channel text leaves its handle open, hence two closing braces there and one after the
    // library.
    tree.addExtraChanges({R"({"entityChangeType": "update", "handle": {"id": 7500, )" + channel + "}}",
                          R"({"entityChangeType": "add", "handle": {"id": 7501, )" + channel + "}}",
                          R"({"entityChangeType": "childrenchanged", "handle": )" + library + "}",
                          R"({"entityChangeType": "delete", "handle": {"id": 7300, )" + channel + "}}"},
                         R"({"7500": {"id": "not a number", "name": "Broken"}})");
    const auto action = boost::make_shared<RenameNodeChannelNodeAction>(session, NodeList{agenda});
    action->setNewName("Agenda 2024.docx");
    ASSERT_TRUE(runToEnd(action));

    EXPECT_TRUE(action->getSuccess());
    EXPECT_EQ(store->getNodeIndex()->getNodeFromIndex(*NodeID::makeChannelNodeID(7101))->getTitle(),
              "Agenda 2024.docx");
    // Only the update of 7500 is logged with this text. The add of 7501 leaves no such entry, and
    // the next check shows that it is not written to the index either.
    ASSERT_EQ(log.matching("Failed to update the node in the index: ").size(), 1u);
    EXPECT_NE(log.matching("Failed to update the node in the index: ")[0].message.find("7500"), std::string::npos);
    EXPECT_FALSE(inIndex(7501));
    EXPECT_FALSE(inIndex(7300));
    ASSERT_TRUE(pumpMainLoopUntil([&] { return events.count("AdditionalSyncRequested") == 1; }));
    EXPECT_EQ(events.count("NodeInvalidatedChildren Library-7400"), 0u);
}

TEST_F(ServerNodeActionLoopbackTest, EachActionHasItsOwnHashAndItsSubscribersSeeOnlyItsEvents)
{
    const NodePtr agenda = indexed(7101, "Agenda.docx");
    const NodePtr budget = indexed(7102, "Budget.xlsx");
    const auto first = boost::make_shared<DeleteChannelNodeAction>(session, NodeList{agenda});
    const auto second = boost::make_shared<DeleteChannelNodeAction>(session, NodeList{budget});
    EXPECT_NE(first->getHashCode(), second->getHashCode());
    ServerActionEvents aboutFirst;
    // Narrowed before either action runs, so the recorder has no lines from its first, broad
    // subscriptions.
    aboutFirst.watchOnly(*first);
    // The other action goes first, so events of it that slipped through would be at the front of
    // the list.
    ASSERT_TRUE(runToEnd(second));
    ASSERT_TRUE(runToEnd(first));
    const std::string tag = " " + std::to_string(first->getHashCode());
    // This recorder has subscriptions of its own. runToEnd() waited on the fixture's recorder,
    // which says nothing about whether this one has had its events yet.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return aboutFirst.lines().size() == 2; }));
    EXPECT_EQ(aboutFirst.lines(), (std::vector<std::string>{"Started" + tag, "Succeeded" + tag}));
}

TEST_F(ServerNodeActionLoopbackTest, AnUnansweredRequestKeepsTheActionAliveWithoutEndingItsRun)
{
    const NodePtr agenda = indexed(7101, "Agenda.docx");
    tree.scriptNoAnswer();
    boost::weak_ptr<ServerNodeAction> weak;
    {
        // The block drops the test's only strong reference, so from its end on the action lives
        // only if something else holds it.
        const auto action = boost::make_shared<DeleteChannelNodeAction>(session, NodeList{agenda});
        weak = action;
        // Started directly, since runToEnd() would wait its full 30 s for an end that does not
        // come.
        action->execute();
    }
    // Once the server has the request, the action is waiting for its reply, which is the state in
    // which its lifetime is checked.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return actionBodies().size() == 1; }, 30s));
    EXPECT_TRUE(weak.lock());
    EXPECT_EQ(events.count("Succeeded"), 0u);
    EXPECT_TRUE(tree.has(7101));
}

// The dialog rules need no server.
TEST(ServerNodeActionDialogTest, NamesAndProgressTextsFollowTheSelection)
{
    CoreLogCapture log;
    const NodePtr minutes = boost::make_shared<Node>(*NodeID::makeChannelNodeID(1), "Minutes");
    const NodePtr other = boost::make_shared<Node>(*NodeID::makeChannelNodeID(2), "Report");
    // An empty server pointer is enough here, as none of these actions is executed.
    const auto rename = boost::make_shared<RenameNodeChannelNodeAction>(boost::shared_ptr<Server>(), NodeList{minutes});
    EXPECT_EQ(rename->getDefaultNewName(), "Minutes");
    struct Case {
        const char* name;
        bool valid;
    };
    // The name is compared exactly with the current title, with no trimming or folding of case.
    // For "Minutes", a trailing space or a small m already makes a new name, while the same text
    // and an empty one are turned down.
    for (const Case& c : {Case{"Minutes", false}, Case{"Minutes ", true}, Case{"", false}, Case{"minutes", true}}) {
        rename->setNewName(c.name);
        EXPECT_EQ(rename->isNewNameValid(), c.valid) << '"' << c.name << '"';
    }

    const auto two = boost::make_shared<RenameNodeChannelNodeAction>(boost::shared_ptr<Server>(),
                                                                     NodeList{minutes, other});
    two->setNewName("Anything");
    // With two nodes selected no name is valid, however good, and the question leaves a log entry.
    EXPECT_FALSE(two->isNewNameValid());
    EXPECT_EQ(log.matching("isNewNameValid expected exactly one node").size(), 1u);
    EXPECT_EQ(two->getProgressDialogueMessage(), "Renaming...");
    const auto move = boost::make_shared<MoveNodeChannelNodeAction>(boost::shared_ptr<Server>(),
                                                                    NodeList{minutes, other});
    EXPECT_EQ(move->getProgressDialogueMessage(), "Moving...");
    // Taken before the folder and copy actions below are asked for their texts, so it holds only
    // what the move logged. The move still returns its text in spite of the warning.
    const auto moveWarnings = log.onChannel("MoveNodeChannelNodeAction");
    ASSERT_EQ(moveWarnings.size(), 1u);
    EXPECT_EQ(moveWarnings[0].level, "WARN");
    EXPECT_EQ(moveWarnings[0].message, "getProgressDialogueMessage expected exactly one node");
    EXPECT_EQ(boost::make_shared<CreateFolderChannelNodeAction>(boost::shared_ptr<Server>(), NodeList{minutes, other})
                  ->getProgressDialogueMessage(),
              "");
    // The copy text ends in the single ellipsis character U+2026, while the other progress texts
    // use three full stops, so the strings are not interchangeable.
    EXPECT_EQ(boost::make_shared<CopyNodeChannelNodeAction>(boost::shared_ptr<Server>(), NodeList{minutes, other})
                  ->getProgressDialogueMessage(),
              "Copying\u2026");

    // Names, icons and the capability query.
    EXPECT_EQ(boost::make_shared<DeleteChannelNodeAction>(boost::shared_ptr<Server>(), NodeList{minutes})->name(),
              "Delete");
    EXPECT_EQ(move->name(), NodeAction::MOVE_NAME);
    EXPECT_EQ(rename->name(), LocalisedString::channelAction_rename_Name());
    EXPECT_EQ(move->icon(), "action_close");
    // The node action made from a server action leads back to the very same object, as the
    // pointers are compared and not their contents.
    EXPECT_EQ(rename->nodeAction()->serverAction(), rename);
    EXPECT_EQ(rename->getPromptTextForNewName(), "New name:");
}
