// The client-side node actions that need no server request: the viewing
// and hand-off actions, the unfinished move, and the favourite and pin
// marks stored through a session's data store (its node index a double).

#include "Keldar/Data/AddFavouriteAction.h"
#include "Keldar/Data/CitrixAction.h"
#include "Keldar/Data/EditInGDAppAction.h"
#include "Keldar/Data/EmailAction.h"
#include "Keldar/Data/Metadata.h"
#include "Keldar/Data/MoveAction.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeSource/MenuSource.h"
#include "Keldar/Data/NodeSource/PinboardSource.h"
#include "Keldar/Data/Office2Action.h"
#include "Keldar/Data/OpenExternallyAction.h"
#include "Keldar/Data/OpenInAction.h"
#include "Keldar/Data/OpenMSOfficeAction.h"
#include "Keldar/Data/PinAction.h"
#include "Keldar/Data/PrintAction.h"
#include "Keldar/Data/QuickLookAction.h"
#include "Keldar/Data/RemoveFavouriteAction.h"
#include "Keldar/Data/UnpinAction.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Data/tests/NodeComponentDoubles.h"
#include "Keldar/Server/tests/TestServer.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Keldar/Workflow/ViewEvents.h"
#include "Keldar/tests/TestApplication.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "Ostrum/EventBus.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Core/SettledSubscriptions.h"
#include "TestSupport/TestSupport.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

using VelmorTest::CoreLogCapture;

namespace {

NodePtr channelDocument(NodeID::value_t value, const std::string& json = "{}",
                        const boost::shared_ptr<Server>& server = {})
{
    return boost::make_shared<Node>(*NodeID::makeChannelNodeID(value), JsonWrapper(json), server);
}

} // namespace

TEST(ViewingActions, NamesIconsAndWarningsFromTheNodesMessages)
{
    struct Case {
        boost::shared_ptr<NodeAction> action;
        std::string name, icon, type;
    };
    const NodePtr node = channelDocument(
        5, R"({"title": "Plan.pdf", "openInMsg": "Ask IT first", "printMsg": "", "emailMsg": "Internal only"})");
    const std::vector<Case> cases{
        {boost::make_shared<OpenInAction>(node), "Open In\u2026", "action_action", "OpenInAction"},
        {boost::make_shared<EmailAction>(node), "Email\u2026", "action_email", "EmailAction"},
        {boost::make_shared<PrintAction>(node), "Print\u2026", "action_print", "PrintAction"},
        {boost::make_shared<QuickLookAction>(node), NodeAction::QUICKLOOK_NAME, "action_preview", "QuickLookAction"},
        {boost::make_shared<OpenExternallyAction>(node), NodeAction::OPENEXTERNALLY_NAME, "action_preview",
         "OpenExternallyAction"},
        {boost::make_shared<OpenMSOfficeAction>(node), "Open in Microsoft Office", "action_preview",
         "OpenMSOfficeAction"},
        {boost::make_shared<Office2Action>(node), "Open for editing in Office2", "action_move_up", "Office2Action"},
        {boost::make_shared<EditInGDAppAction>(node), "Edit in GoodDynamics\u2026", "action_action",
         "EditInGDAppAction"},
        {boost::make_shared<CitrixAction>(node), "Open on server using Citrix", "", "CitrixAction"},
        {boost::make_shared<MoveAction>(node), "Move to\u2026", "", "MoveAction"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.action->name(), c.name);
        EXPECT_EQ(c.action->icon(), c.icon) << c.name;
        EXPECT_EQ(c.action->typeName(), c.type);
        EXPECT_EQ(c.action->get_class_name(), "ActionBase");
    }
    EXPECT_EQ(cases[0].action->getWarningMessage(), "Ask IT first");
    EXPECT_EQ(cases[1].action->getWarningMessage(), "Internal only");
    EXPECT_EQ(cases[2].action->getWarningMessage(), "");
    EXPECT_EQ(cases[3].action->getWarningMessage(), "");

    // No node: nothing to warn about, and nothing to do.
    OpenInAction empty{NodePtr()};
    EXPECT_EQ(empty.getWarningMessage(), "");
    EXPECT_NO_THROW(empty.execute());
}

TEST(ViewingActions, OnlyTheNodeActionQueriesAnswer)
{
    const auto pin = boost::make_shared<PinAction>(channelDocument(6));
    EXPECT_EQ(pin->nodeAction(), pin);
    EXPECT_TRUE(pin->actionOnSingleNode());
    EXPECT_FALSE(pin->actionRequiringName());
    EXPECT_FALSE(pin->actionRequiringDestination());
    EXPECT_FALSE(pin->actionRequiringConfirmation());
    EXPECT_FALSE(pin->actionRequiringMultiFileConfirmation());
    EXPECT_FALSE(pin->actionRequiringDialog());
    EXPECT_FALSE(pin->actionWithInfo());
    EXPECT_FALSE(pin->userAction());
    EXPECT_EQ(pin->get_class_name(), "ActionBase");
    EXPECT_EQ(pin->typeName(), "PinAction");
}

TEST(ViewingActions, EachPreviewRaisesItsOwnIdentityForTheWorkerPool)
{
    std::mutex mutex;
    std::vector<NodeIDPtr> shown;
    std::vector<std::thread::id> threads;
    std::vector<NodeIDPtr> opened;
    EventBus& bus = EventBus::sharedInstance();
    bus.subscribe(
        [&](const EventPtr& event) {
            std::lock_guard<std::mutex> lock(mutex);
            shown.push_back(boost::static_pointer_cast<ViewEvents::ShowQuickLookWindow>(event)->getID());
            threads.push_back(std::this_thread::get_id());
        },
        51301, typeid(ViewEvents::ShowQuickLookWindow));
    bus.subscribe(
        [&](const EventPtr& event) {
            std::lock_guard<std::mutex> lock(mutex);
            opened.push_back(boost::static_pointer_cast<ViewEvents::OpenExternally>(event)->getID());
        },
        51302, typeid(ViewEvents::OpenExternally));

    const NodePtr node = channelDocument(7);
    QuickLookAction preview(node);
    preview.execute();
    preview.execute();
    OpenExternallyAction(node).execute();
    ASSERT_TRUE(VelmorTest::waitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return shown.size() == 2 && opened.size() == 1;
    }));
    bus.unsubscribe(51301);
    bus.unsubscribe(51302);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(*shown[0], node->getID());
    EXPECT_EQ(*shown[1], node->getID());
    EXPECT_NE(shown[0].get(), shown[1].get());
    EXPECT_NE(shown[0].get(), node->getIDPtr().get());
    EXPECT_NE(threads[0], std::this_thread::get_id());
    EXPECT_EQ(*opened[0], node->getID());

    EXPECT_THROW(QuickLookAction(NodePtr()).execute(), Zyr::NullPointerException);
    EXPECT_THROW(OpenExternallyAction(NodePtr()).execute(), Zyr::NullPointerException);
}

TEST(ViewingActions, TheActionsOfThePlatformLayerOnlyLogWhenExecuted)
{
    const NodePtr node = channelDocument(8);
    CoreLogCapture log;
    Office2Action(node).execute();
    CitrixAction(node).execute();
    MoveAction move(node);
    move.setDestination(channelDocument(9));
    move.execute();
    const auto office = log.onChannel("Office2Action");
    ASSERT_EQ(office.size(), 1u);
    EXPECT_EQ(office[0].level, "ERROR");
    EXPECT_EQ(office[0].message,
              "The Edit in Office2 action is implemented at the platform layer. This method should not have been "
              "called.");
    const auto citrix = log.onChannel("CitrixAction");
    ASSERT_EQ(citrix.size(), 1u);
    EXPECT_EQ(citrix[0].message, "The Open In Citrix action is implemented at the platform layer. This method should "
                                 "not have been called for " + fmt::format("{0}", node));
    const auto moved = log.onChannel("MoveAction");
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].message, "Not done yet " + fmt::format("{0}", node));

    // Above ERROR the channel lets nothing through.
    Zyr::ChannelContainer::GetChannel("Office2Action")->SetThreshold(Zyr::Channel::FATAL);
    Office2Action(node).execute();
    EXPECT_EQ(log.onChannel("Office2Action").size(), 1u);
}

namespace {

class MarkActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server->dataStore = store;
        node = channelDocument(20, R"({"title": "Budget.xlsx"})", server);
        EventBus::sharedInstance().subscribe(
            [this](const EventPtr&) { ++favouritesInvalidated; }, 51311,
            typeid(NodeEvents::NodeInvalidatedChildren), *MenuSource::getFavouritesRootID());
    }
    void TearDown() override
    {
        VelmorTest::unsubscribeAndSettle(51311);
        server->dataStore.reset();
    }

    const UserMetadata& marks() const { return node->getMetadata().getUserMetadata(); }
    std::size_t stores() const { return store->nodeIndex->writes.size(); }

    boost::shared_ptr<VelmorTest::TestServer> server = boost::make_shared<VelmorTest::TestServer>();
    boost::shared_ptr<VelmorTest::FakeDataStore> store = boost::make_shared<VelmorTest::FakeDataStore>();
    NodePtr node;
    std::atomic<int> favouritesInvalidated{0};
};

} // namespace

TEST_F(MarkActionsTest, AddThenRemoveLeavesTheFavouriteMarkPresentAndFalse)
{
    AddFavouriteAction(node).execute();
    EXPECT_TRUE(marks().isFavourite());
    RemoveFavouriteAction(node).execute();
    ASSERT_TRUE(marks().getFavourite());
    EXPECT_FALSE(*marks().getFavourite());
    EXPECT_EQ(stores(), 2u);
    EXPECT_TRUE(store->nodeIndex->writes[1].commitNow);
    EXPECT_TRUE(VelmorTest::waitUntil([&] { return favouritesInvalidated.load() == 2; }));
}

TEST_F(MarkActionsTest, PinningAgainKeepsTheLaterTimeAndTheFavouriteMark)
{
    std::vector<std::string> pinboard;
    const boost::signals2::scoped_connection connection = PinboardSource::pinboardItemsChanged.connect(
        [&](const NodeIDPtr& id) { pinboard.push_back(id->toString()); });
    AddFavouriteAction(node).execute();
    PinAction(node).execute();
    ASSERT_TRUE(marks().getPinnedTime());
    const std::chrono::milliseconds first = *marks().getPinnedTime();
    ASSERT_TRUE(VelmorTest::waitUntil([&] {
        return Time::millisecondsSinceEpoch(Time::currentUTCTime()) > first.count();
    }));
    PinAction(node).execute();
    EXPECT_GT(*marks().getPinnedTime(), first);
    EXPECT_TRUE(marks().isFavourite());
    EXPECT_EQ(pinboard, (std::vector<std::string>{"ChannelNode-20", "ChannelNode-20"}));
}

TEST_F(MarkActionsTest, UnpinningAnUnpinnedDocumentStillStoresAndNotifies)
{
    std::vector<std::string> pinboard;
    const boost::signals2::scoped_connection connection = PinboardSource::pinboardItemsChanged.connect(
        [&](const NodeIDPtr& id) { pinboard.push_back(id->toString()); });
    UnpinAction(node).execute();
    EXPECT_FALSE(marks().isPinned());
    EXPECT_EQ(stores(), 1u);
    EXPECT_EQ(pinboard, std::vector<std::string>{"ChannelNode-20"});
}

TEST_F(MarkActionsTest, WithoutADataStoreTheMarkIsNotStoredButTheListsAreStillTold)
{
    server->dataStore.reset();
    CoreLogCapture log;
    AddFavouriteAction(node).execute();
    EXPECT_FALSE(marks().isFavourite());
    EXPECT_EQ(log.matching("DataStore not available from Server").size(), 1u);
    EXPECT_TRUE(VelmorTest::waitUntil([&] { return favouritesInvalidated.load() == 1; }));
    EXPECT_THROW(PinAction(NodePtr()).execute(), Zyr::NullPointerException);
}
