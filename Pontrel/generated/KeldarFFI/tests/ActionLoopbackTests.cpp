// The actions across the C interface against the loopback server, as the
// bridge drives them: the data store's node action manager offers a folder's
// actions, makes the create-folder command, and the command asks for its
// name, takes it through its naming view and runs its server action to the
// server's node tree, its events reaching the bridge's entry.

#include "Pontrel/generated/KeldarFFI/tests/InterfaceTestSupport.h"

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeActionManager.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/ServerActionLoopbackSupport.h"
#include "Ostrum/EventBus.h"
#include "TestSupport/Loopback/SecurityPolicyModel.h"
#include "TestSupport/Loopback/ServerActionModel.h"
#include "TestSupport/MainLoopHelpers.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace ffi = KeldarFFI;

namespace {

using KeldarFFITest::objectIn;
using KeldarFFITest::taken;

// Offsets 40 and 41 from the shared first id keep the two subscriptions apart in the one recording
// entry, so a count can ask for one kind of event.
constexpr CallbackId kInteractionId = KeldarFFITest::firstId + 40;
constexpr CallbackId kFinishedId = KeldarFFITest::firstId + 41;

// How many deliveries of one id are about the given action.
std::size_t deliveriesAbout(CallbackId id, long long actionHash)
{
    // Deliveries can be appended on another thread, so the lock covers the whole scan. It is
    // released on return, which lets the tests call this again and again as a polling condition.
    std::lock_guard<std::mutex> lock(KeldarFFITest::deliveriesMutex);
    return static_cast<std::size_t>(
        std::count_if(KeldarFFITest::deliveries.begin(), KeldarFFITest::deliveries.end(), [&](const auto& d) {
            // Both parts must match: the id picks the kind of event and the hash picks the action
            // it is about. A finished event of another action arrives under the same id but adds
            // nothing to the count.
            return d.id == id && ffi::Event_getHashCode(d.box.get()) == actionHash;
        }));
}

// Fixture with a logged-in session, an open store and a server that permits the four folder
// actions. Its two models are built on the server and model of the base class, which are complete
// by the time these members are initialised.
class ActionInterfaceLoopbackTest : public VelmorTest::LoggedInLoopbackTest {
protected:
    void SetUp() override
    {
        // The permissions have to be on the server before the login below, because the session's
        // policy is what the later wait inspects.
        for (const char* flag : {"allowTwoWaySync", "allowCreateFolderAction", "allowRenameAction",
                                 "allowDeleteAction"}) {
            serverPolicy.setMember(flag, "true");
        }
        // The four permissions are repeated for the channel whose nsthread is 1, the value
        // channelFolder gives its nodes. The policy wait below asks for this extended part as well
        // as for the plain flag.
        serverPolicy.setMember("extendedConfiguration", R"({"channelConfigs": {"open": {"id": 1, "nsthread": 1,
            "securityPolicy": {"allowTwoWaySync": true, "allowCreateFolderAction": true,
            "allowRenameAction": true, "allowDeleteAction": true}}}})");
        // Just the sync controller is replaced in the default makers. The recorder takes its
        // place, and the rest of the store is the real implementation.
        DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
        makers.syncController = [](const DataStorePtr&) {
            return boost::make_shared<SyncControllerRecorder>();
        };
        // A fatal assertion inside a helper only leaves the helper, so this wrapper is what stops
        // SetUp when the login or the opening of the store fails.
        ASSERT_NO_FATAL_FAILURE(loginAndOpenStore(makers));
        // The policy reaches the session while the main loop runs. Until then the pointer may be
        // null, which is why it is tested before its members are read.
        ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] {
            const SecurityPolicyConstPtr policy = session->getSecurityPolicy();
            return policy && policy->getAllowCreateFolderAction() && policy->getExtendedConfiguration();
        }));
        // The loopback login reply carries no version; the actions ask for 4.0.0.
        config->setServerVersion("9.0.0.0");
        ASSERT_TRUE(session->versionIsAtLeast(4, 0, 0));
        // The server's side of the folder: 7000 starts with one child, the document 7101. The test
        // later relies on that when it expects two children.
        tree.addFolder(7000, "Projects", 0);
        tree.addDocument(7101, "Plan.docx", 7000);

        // The entry goes in before the subscriptions, so no event can be routed to one of the ids
        // while there is nothing to receive it.
        CallbackHelper_setFunctionPointer1(&KeldarFFITest::recordingEntry);
        ffi::EventBus_subscribeWithCallbackId(ffi::UserActionInteractionRequired_getEventId(), kInteractionId);
        ffi::EventBus_subscribeWithCallbackId(ffi::UserActionFinished_getEventId(), kFinishedId);
    }

    void TearDown() override
    {
        // The event bus is shared by the whole process and outlives the fixture, so both ids are
        // unsubscribed first. Work that still runs during the drain below then raises no
        // deliveries for them.
        EventBus::sharedInstance().unsubscribe(kInteractionId);
        EventBus::sharedInstance().unsubscribe(kFinishedId);
        // Queued work is finished while the tree and the server are still in place, and only then
        // is the tree released.
        ASSERT_TRUE(VelmorTest::drainNamedQueues());
        tree.release();
        server.resumeListening();
    }

    // A channel folder of the session, written to the store's index.
    NodePtr channelFolder(NodeID::value_t id, const std::string& title)
    {
        // The nsthread of 1 ties the node to the channel whose permissions SetUp put into the
        // extended configuration.
        const nlohmann::json json{{"name", title}, {"nodeType", "FOLDER"}, {"nsthread", 1}, {"channelParent", 6999}};
        const auto node = boost::make_shared<Node>(*NodeID::makeChannelNodeID(id), JsonWrapper(json.dump()), session);
        // The folder now exists on both sides under one id: in the server's tree from SetUp and in
        // the store's index from here. The request that names 7000 therefore finds its folder on
        // the server.
        store->getNodeIndex()->writeNode(node);
        return node;
    }

    VelmorTest::ServerActionModel tree{server, model};
    VelmorTest::SecurityPolicyModel serverPolicy{server, model};
};

} // namespace

TEST_F(ActionInterfaceLoopbackTest, TheManagersCreateFolderCommandAsksForItsNameThenCreatesTheFolderOnTheServer)
{
    // Each box made here belongs to the test and is deleted at the end. Deleting a box gives up
    // its hold on the object; the store keeps its own manager.
    ffi::NodePtr* projects = KeldarFFITest::boxOf<Node>(channelFolder(7000, "Projects"));
    ffi::NodeActionManagerPtr* manager = KeldarFFITest::boxOf<NodeActionManager>(store->getNodeActionManager());

    // The folder's item actions include the server's create-folder action,
    // and every one reads back as a node action.
    ffi::NodeActionList* offered = ffi::NodeActionManager_getActionsForNode(manager, projects, 0);
    ASSERT_NE(offered, nullptr);
    std::vector<std::string> typeNames;
    for (int i = 0; i < ffi::NodeActionList_size(offered); ++i) {
        // Reading an element makes a new box each time, so it is deleted within the loop,
        // separately from the list.
        ffi::NodeActionPtr* action = ffi::NodeActionList_at(offered, i);
        // A type name that comes back null is recorded as "(none)", so it shows up in the failure
        // text below instead of ending the loop.
        typeNames.push_back(taken(ffi::NodeAction_typeName(action)).value_or("(none)"));
        // The node action view is one more box. The temporary OwnedBox takes it over, so it is
        // freed as soon as the comparison is done.
        EXPECT_NE(KeldarFFITest::OwnedBox(ffi::ActionBase_nodeAction(action)), nullptr);
        ffi::NodeAction_delete(action);
    }
    ffi::NodeActionList_delete(offered);
    EXPECT_NE(std::find(typeNames.begin(), typeNames.end(), "CreateFolderChannelNodeAction"), typeNames.end())
        << ::testing::PrintToString(typeNames);

    ffi::CreateFolderUserActionPtr* create = ffi::NodeActionManager_createCreateFolderAction(manager, projects, "Team");
    ASSERT_NE(create, nullptr);
    // The hash is read once from the new command and is the key for finding its events later,
    // whichever view of the command is executed.
    const long long hash = ffi::HasHashCode_getHashCode(create);
    // Both calls give further views of the same action, each in its own box. A name set through
    // the naming view is therefore seen by the command view.
    ffi::UserActionPtr* command = ffi::ActionBase_userAction(create);
    ffi::ActionRequiringNamePtr* naming = ffi::ActionBase_actionRequiringName(create);
    ASSERT_NE(command, nullptr);
    ASSERT_NE(naming, nullptr);
    // Offering and executing are separate questions: the command can be offered while its name is
    // still missing, and becomes ready to execute after setNewName.
    EXPECT_TRUE(ffi::UserAction_isReadyToOffer(command));
    // The path puts the text given at creation in front of the node's title: "Team" and "Projects"
    // give "Team/Projects".
    EXPECT_EQ(taken(ffi::ActionRequiringName_getAffectsPath(naming)), "Team/Projects");
    EXPECT_EQ(taken(ffi::ActionRequiringDialog_getDialogTitle(naming)), "Create Folder");

    // Without a name it asks for one and sends nothing.
    ffi::ActionBase_execute(create);
    // The interaction event needs the main loop to run, so the wait pumps it, for at most 30
    // seconds.
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return deliveriesAbout(kInteractionId, hash) == 1; }, 30s));
    EXPECT_TRUE(VelmorTest::performActionBodies(server).empty());
    EXPECT_TRUE(ffi::UserAction_isNewNameRequired(command));

    ffi::ActionRequiringName_setNewName(naming, "Minutes 2025");
    EXPECT_TRUE(ffi::UserAction_isReadyToExecute(command));
    // This second run goes through the command view, not the box used for the first one. The
    // finished event still carries the hash read from the first box, which shows that both reach
    // one object.
    ffi::ActionBase_execute(command);
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return deliveriesAbout(kFinishedId, hash) == 1; }, 30s));
    EXPECT_TRUE(ffi::UserAction_getSucceeded(command));
    EXPECT_EQ(taken(ffi::UserAction_getErrorMessage(command)), "");

    // One body after two executions confirms that only the run with a name reached the server. The
    // size is asserted before the first element is read.
    const auto bodies = VelmorTest::performActionBodies(server);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0]["action"], (nlohmann::json{{"actionType", "createFolder"},
                                                   {"entities", {VelmorTest::channelHandleJson(7000)}},
                                                   {"newName", "Minutes 2025"}}));
    // The document from SetUp and the new folder make two children. The new one was added last, so
    // it is at the back.
    ASSERT_EQ(tree.childrenOf(7000).size(), 2u);
    EXPECT_EQ(tree.nameOf(tree.childrenOf(7000).back()), "Minutes 2025");

    // The server action the command ran answers through its own family.
    ffi::ServerNodeActionPtr* ran = ffi::UserAction_getServerAction(command);
    ASSERT_NE(ran, nullptr);
    EXPECT_EQ(taken(ffi::NodeAction_typeName(ran)), "CreateFolderChannelNodeAction");
    EXPECT_TRUE(ffi::ServerNodeAction_getSuccess(ran));
    EXPECT_EQ(ffi::ServerNodeAction_getResultCode(ran), 1);
    EXPECT_EQ(ffi::ServerNodeAction_getActionType(ran), 3);
    ffi::ServerActionRequestPtr* request = ffi::ServerNodeAction_getServerActionRequest(ran);
    EXPECT_NE(request, nullptr);

    // One delete function serves all seven boxes, although they come from different families,
    // because each handle is the same SomePtr type.
    for (SomePtr* box : {request, ran, naming, command, create, manager, projects}) {
        ffi::ActionBase_delete(box);
    }
}
