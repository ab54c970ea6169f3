// The user action framework against doubles: the count wording, suffixed
// names, the three steps of execute, and how a user action follows the
// outcome of its server action. The same story against the loopback server
// is told by the platform's user-action tests.

#include "Keldar/Data/UserAction.h"

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/ServerActionEvents.h"
#include "Keldar/Data/ServerNodeAction.h"
#include "Keldar/Data/tests/NodeComponentDoubles.h"
#include "Keldar/Data/tests/UserActionEventRecorder.h"
#include "Keldar/LocalisedString.h"
#include "Keldar/Server/tests/TestRequest.h"
#include "Keldar/ServerModelImpl/ServerActionController.h"
#include "Keldar/Util/ActionRequiringConfirmation.h"
#include "Keldar/Util/ActionRequiringName.h"
#include "Keldar/tests/TestApplication.h"
#include "Ostrum/EventBus.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

using VelmorTest::CoreLogCapture;
using VelmorTest::UserActionEventRecorder;

namespace {

// Sends nothing: the test raises the outcome itself.
class QuietServerAction : public ServerNodeAction {
public:
    QuietServerAction() : ServerNodeAction(boost::shared_ptr<Server>(), NodeList{}) {}
    void performAction() override { ++runs; }
    std::string name() const override { return "Quiet"; }
    std::string icon() const override { return ""; }
    std::string getProgressDialogueMessage() const override { return ""; }
    int getActionType() const override { return 0; }
    std::atomic<int> runs{0};
};

class ArchiveCommand : public UserAction, public ActionRequiringConfirmation {
public:
    ArchiveCommand() : UserAction("Archive"), ActionRequiringConfirmation("Archive", "Team") {}
    bool isReadyToOffer() override { return ready; }
    void executeImpl() override
    {
        ++runs;
        if (serverAction) {
            executeServerAction(serverAction);
        }
    }
    std::atomic<bool> ready{true};
    std::atomic<int> runs{0};
    boost::shared_ptr<ServerNodeAction> serverAction;
};

class LabelCommand : public UserAction, public ActionRequiringName {
public:
    LabelCommand() : UserAction("Label"), ActionRequiringName("Label", "Team") {}
    bool isReadyToOffer() override { return ready; }
    void executeImpl() override { ++runs; }
    std::string getPromptTextForNewName() const override { return "Label:"; }
    std::string getDefaultNewName() const override { return "Draft"; }
    bool isNewNameValid() const override { return !getNewName().empty() && getNewName() != "Draft"; }
    bool ready = true;
    int runs = 0;
};

template <class E>
void raiseOutcome(const boost::shared_ptr<ServerNodeAction>& action)
{
    EventBus::sharedInstance().raise(boost::make_shared<E>(action), DispatchType::WorkerThread);
}

// Answers every request by failing it at once, as a request that never got
// a response or a message of its own.
class FailingActionController : public ServerModel::ServerActionController {
public:
    explicit FailingActionController(const boost::shared_ptr<Server>& server) : ServerActionController(server) {}
    RequestPtr performAction(const ServerModel::ServerActionRequestPtr&,
                             std::function<void(const ServerModel::ServerActionResponsePtr&)>,
                             std::function<void(const RequestPtr&)> onFailure, RequestPriority, bool) override
    {
        const auto request = boost::make_shared<VelmorTest::TestRequest>();
        onFailure(request);
        return request;
    }
};

} // namespace

TEST(UserActionTexts, CountsAndSelectionsAreWorded)
{
    struct CountCase {
        int count;
        const char* singular;
        const char* plural;
        bool withNumber;
        const char* text;
    };
    for (const CountCase& c : {CountCase{0, "x", "xs", true, ""}, CountCase{0, "x", "xs", false, ""},
                               CountCase{1, "document", "documents", true, "1 document"},
                               CountCase{1, "document", "documents", false, "document"},
                               CountCase{2, "folder", "folders", false, "folders"},
                               CountCase{-1, "folder", "folders", true, "-1 folders"}}) {
        EXPECT_EQ(UserAction::describeCount(c.count, c.singular, c.plural, c.withNumber), c.text)
            << c.count << " " << c.withNumber;
    }
    struct SelectionCase {
        int files;
        int folders;
        bool withNumber;
        const char* text;
    };
    for (const SelectionCase& c :
         {SelectionCase{1, 2, true, "1 document & 2 folders"}, SelectionCase{2, 1, true, "2 documents & 1 folder"},
          SelectionCase{3, 0, false, "documents"}, SelectionCase{0, 1, true, "1 folder"},
          SelectionCase{0, 3, false, "folders"}, SelectionCase{0, 0, true, ""}}) {
        EXPECT_EQ(UserAction::describeFilesAndFolders(c.files, c.folders, c.withNumber), c.text)
            << c.files << " " << c.folders;
    }
}

TEST(UserActionTexts, SuffixedNamesAreBuiltFromTheGivenNameAndSkipOnlyExactLiveTitles)
{
    const auto factory = boost::make_shared<NodeFactory>();
    NodeFactory::setSharedInstance(factory);
    const auto local = boost::make_shared<VelmorTest::LocalNodesDouble>();
    factory->registerComponent(local);
    NodeID::value_t next = 1;
    const auto siblings = [&](const std::vector<std::string>& titles) {
        const auto list = boost::make_shared<NodeIDList>();
        for (const std::string& title : titles) {
            const NodeIDPtr id = NodeID::make(NodeClasses::LocalFile, next++);
            local->nodes.push_back(boost::make_shared<Node>(*id, title));
            list->push_back(id);
        }
        return list;
    };
    struct Case {
        std::string name;
        std::vector<std::string> taken;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"Budget.xlsx", {"Budget.xlsx", "Budget 1.xlsx", "Budget 2.xlsx"}, "Budget 3.xlsx"},
        {"photo.raw.jpg", {"photo.raw.jpg"}, "photo.raw 1.jpg"},
        {".bashrc", {".bashrc"}, " 1.bashrc"},
        // Never "Minutes 1 1": each candidate starts again from the name.
        {"Minutes", {"Minutes", "Minutes 1"}, "Minutes 2"},
        {"Budget.xlsx", {"budget.xlsx"}, "Budget.xlsx"},
        // The taken titles need not come in order.
        {"Notes", {"Notes 2", "Notes 1", "Notes"}, "Notes 3"},
    };
    const LabelCommand action;
    for (const Case& c : cases) {
        EXPECT_EQ(action.suffixNewName(c.name, siblings(c.taken)), c.expected) << c.name;
    }

    // An identity that resolves to no node blocks nothing, wherever it is.
    const auto withGone = siblings({"Agenda"});
    withGone->push_front(NodeID::make(NodeClasses::LocalFile, 9999));
    withGone->push_back(NodeID::make(NodeClasses::LocalFile, 9998));
    EXPECT_EQ(action.suffixNewName("Report", withGone), "Report");
    EXPECT_EQ(action.suffixNewName("Agenda", withGone), "Agenda 1");
    factory->unregister(local);
}

class UserActionFrameworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EventBus::sharedInstance();
        app.setServer(server);
    }
    void TearDown() override
    {
        events.clear();
        server->dataStore.reset();
        app.setServer({});
    }

    // Waits until that many events of the kind have been delivered.
    bool arrived(const std::string& kind, std::size_t count = 1)
    {
        return VelmorTest::pumpMainLoopUntil([&] { return events.count(kind) == count; });
    }

    VelmorTest::TestApplication& app = VelmorTest::TestApplication::instance();
    boost::shared_ptr<VelmorTest::TestServer> server = boost::make_shared<VelmorTest::TestServer>();
    UserActionEventRecorder events;
};

TEST_F(UserActionFrameworkTest, AMissingConfirmationIsAskedForOnceAndThenTheCommandRuns)
{
    const auto action = boost::make_shared<ArchiveCommand>();
    EXPECT_EQ(action->name(), "Archive");
    EXPECT_EQ(action->icon(), "");
    EXPECT_TRUE(action->isConfirmationRequired());
    EXPECT_FALSE(action->isNewNameRequired());
    // The name prompt's confirm button does not wait for a confirmation.
    EXPECT_TRUE(action->isReadyToExecute());

    action->execute();
    ASSERT_TRUE(arrived("InteractionRequired"));
    EXPECT_EQ(events.last("InteractionRequired").action, action);
    EXPECT_EQ(action->runs.load(), 0);

    action->setConfirmed();
    action->execute();
    action->execute();
    EXPECT_EQ(action->runs.load(), 2);
    EXPECT_FALSE(action->isConfirmationRequired());
    EXPECT_TRUE(VelmorTest::drainNamedQueues());
    EXPECT_EQ(events.count("InteractionRequired"), 1u);
}

TEST_F(UserActionFrameworkTest, AnInvalidNameIsAskedForAgainAndACommandNotViableIsLoggedAndDropped)
{
    CoreLogCapture log;
    const auto action = boost::make_shared<LabelCommand>();
    for (const char* name : {"", "Draft"}) {
        action->setNewName(name);
        EXPECT_FALSE(action->isReadyToExecute()) << name;
        action->execute();
    }
    ASSERT_TRUE(arrived("InteractionRequired", 2));
    EXPECT_EQ(action->runs, 0);

    action->setNewName("Final");
    EXPECT_TRUE(action->isReadyToExecute());
    action->ready = false;
    action->execute();
    EXPECT_EQ(action->runs, 0);
    const auto warnings = log.onChannel("UserAction");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].level, "WARN");
    EXPECT_EQ(warnings[0].message, "Label was not viable when execute was called");
    action->ready = true;
    action->execute();
    EXPECT_EQ(action->runs, 1);
    EXPECT_TRUE(VelmorTest::drainNamedQueues());
    EXPECT_EQ(events.kinds(), (std::vector<std::string>{"InteractionRequired", "InteractionRequired"}));
}

TEST_F(UserActionFrameworkTest, OnlyTheFirstOutcomeOfItsOwnServerActionEndsTheRun)
{
    const auto quiet = boost::make_shared<QuietServerAction>();
    const auto other = boost::make_shared<QuietServerAction>();
    boost::weak_ptr<ArchiveCommand> weak;
    {
        const auto action = boost::make_shared<ArchiveCommand>();
        action->serverAction = quiet;
        action->setConfirmed();
        action->execute();
        weak = action;
    }
    ASSERT_TRUE(arrived("Started"));
    EXPECT_EQ(quiet->runs.load(), 1);
    // Nobody but the subscriptions holds the action while its outcome is due.
    ASSERT_FALSE(weak.expired());
    EXPECT_EQ(weak.lock()->getServerAction(), quiet);
    EXPECT_FALSE(weak.lock()->getSucceeded());

    raiseOutcome<ServerActionSucceeded>(other);
    raiseOutcome<ServerActionFailed>(other);
    EXPECT_TRUE(VelmorTest::drainNamedQueues());
    EXPECT_EQ(events.count("Finished"), 0u);

    raiseOutcome<ServerActionSucceeded>(quiet);
    ASSERT_TRUE(arrived("Finished"));
    EXPECT_TRUE(events.last("Finished").succeeded);
    EXPECT_EQ(events.last("Finished").errorMessage, "");
    EXPECT_EQ(events.last("Finished").action, weak.lock());

    raiseOutcome<ServerActionFailed>(quiet);
    raiseOutcome<ServerActionSucceeded>(quiet);
    EXPECT_TRUE(VelmorTest::drainNamedQueues());
    EXPECT_EQ(events.kinds(), (std::vector<std::string>{"Started", "Finished"}));
    EXPECT_TRUE(weak.lock()->getSucceeded());

    // The outcome let go of the action.
    events.clear();
    EXPECT_TRUE(VelmorTest::waitUntil([&] { return weak.expired(); }));
}

TEST_F(UserActionFrameworkTest, ARunAgainFollowsOnlyItsNewServerAction)
{
    const auto first = boost::make_shared<QuietServerAction>();
    const auto second = boost::make_shared<QuietServerAction>();
    const auto action = boost::make_shared<ArchiveCommand>();
    action->setConfirmed();
    action->serverAction = first;
    action->execute();
    raiseOutcome<ServerActionFailed>(first);
    ASSERT_TRUE(arrived("Finished"));
    // No response: the failure carries no result.
    EXPECT_FALSE(events.last("Finished").succeeded);

    action->serverAction = second;
    action->execute();
    ASSERT_TRUE(arrived("Started", 2));
    raiseOutcome<ServerActionSucceeded>(first);
    EXPECT_TRUE(VelmorTest::drainNamedQueues());
    EXPECT_EQ(events.count("Finished"), 1u);
    raiseOutcome<ServerActionSucceeded>(second);
    ASSERT_TRUE(arrived("Finished", 2));
    EXPECT_TRUE(action->getSucceeded());
    EXPECT_EQ(action->getServerAction(), second);
}

TEST_F(UserActionFrameworkTest, ARequestFailingWithoutAMessageFinishesWithTheGeneralFailureText)
{
    CoreLogCapture log;
    server->dataStore = boost::make_shared<VelmorTest::FakeDataStore>();
    server->serverActionController = boost::make_shared<FailingActionController>(server);
    const NodePtr node = boost::make_shared<Node>(*NodeID::makeChannelNodeID(41), "Q3");
    const auto deletion = boost::make_shared<DeleteChannelNodeAction>(server, NodeList{node});
    const auto action = boost::make_shared<ArchiveCommand>();
    action->setConfirmed();
    action->serverAction = deletion;
    action->execute();
    ASSERT_TRUE(arrived("Finished"));

    const std::string general = LocalisedString::channelAction_general_Failure();
    ASSERT_FALSE(general.empty());
    EXPECT_FALSE(events.last("Finished").succeeded);
    EXPECT_EQ(events.last("Finished").errorMessage, general);
    EXPECT_EQ(deletion->getResultCode(), 6);
    EXPECT_EQ(deletion->getResultMessage(), general);
    EXPECT_FALSE(deletion->getSuccess());
    const auto failures = log.matching("Server action failed with response code 0 and message " + general);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].channel, "ServerAction");
    EXPECT_EQ(failures[0].level, "ERROR");
    server->serverActionController.reset();
}
