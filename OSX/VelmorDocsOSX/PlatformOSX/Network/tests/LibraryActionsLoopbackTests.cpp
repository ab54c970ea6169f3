// The library node actions end to end: a logged-in session against the
// loopback server sends the add and remove requests over the platform's
// transport; the store's synchronised libraries and sync controller are
// recording doubles, the user's answers to dialogs come from a responder.

#include "Keldar/Data/AddToLibraryAction.h"
#include "Keldar/Data/BrowseNodeManageAction.h"
#include "Keldar/Data/BrowseNodeSyncAction.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/RemoveFromLibraryAction.h"
#include "Keldar/Data/SyncLibraryAction.h"
#include "Keldar/Data/tests/DataStoreDoubles.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/Interface/ShowDialogEvent.h"
#include "Keldar/Interface/tests/DialogTestResponder.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Keldar/Workflow/ViewEvents.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/HasEventHandlers.h"
#include "TestSupport/Core/SettledSubscriptions.h"
#include "TestSupport/Loopback/DeviceLibrariesModel.h"
#include "TestSupport/Loopback/LibraryMembershipModel.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <mutex>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;

// Stands in for the store's synchronised libraries: both overrides only append a line to the call
// log and touch no library state. The log is shared with RecordingSyncController, so a single list
// shows the order of calls across the two doubles.
class RecordingLibraries : public SyncLibrariesDouble {
public:
    RecordingLibraries(DataStoreJournalPtr journal, CallLogPtr calls)
        : SyncLibrariesDouble(std::move(journal), "SyncLibraries", DeclaredClasses{}), calls_(std::move(calls))
    {
    }
    void invalidateLibrary(long long libraryId) override { calls_->add("invalidateLibrary " + std::to_string(libraryId)); }
    void setSyncLibraryToDevice(long long libraryId, bool sync) override
    {
        // fmt writes a bool as a word, so switching library 610 on is logged as
        // "setSyncLibraryToDevice 610 true"; the tests compare that exact text.
        calls_->add(fmt::format("setSyncLibraryToDevice {0} {1}", libraryId, sync));
    }

private:
    const CallLogPtr calls_;
};

// Logs a sync request without starting a sync, so nothing else runs in the background of a test
// that counts log entries.
class RecordingSyncController : public SyncControllerRecorder {
public:
    explicit RecordingSyncController(CallLogPtr calls) : calls_(std::move(calls)) {}
    void syncRequested(bool forget) override { calls_->add(fmt::format("syncRequested {0}", forget)); }

private:
    const CallLogPtr calls_;
};

// The events the library actions raise, in arrival order.
class LibraryEvents : private HasEventHandlers {
public:
    // Subscribing starts here, so an event published before the object exists is missed. Each
    // describer turns an event into the exact line the tests compare.
    LibraryEvents()
    {
        watch<AppEvents::SyncRequested>([](const EventPtr&) { return std::string("SyncRequested"); });
        // The static cast relies on watch having subscribed with typeid(NodeEvents::NodeDeleted);
        // a describer must cast to the same type it is registered for.
        watch<NodeEvents::NodeDeleted>([](const EventPtr& event) {
            return "NodeDeleted " + boost::static_pointer_cast<NodeEvents::NodeDeleted>(event)->getID()->toString();
        });
        watch<ViewEvents::CreateNewLibrary>([](const EventPtr& event) {
            return "CreateNewLibrary "
                   + boost::static_pointer_cast<ViewEvents::CreateNewLibrary>(event)->getNode()->getID().toString();
        });
    }
    // The handlers hold a bare this and write to lines_ under mutex_, so the subscriptions have to
    // end here, while both members still exist.
    ~LibraryEvents() { unsubscribeAndSettle(*this); }
    std::vector<std::string> lines() const
    {
        // Returns a copy made under the lock, so a test can compare it while further events are
        // being recorded.
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    // E can't be deduced from the argument, so callers name it; it picks the event type subscribed
    // to. The handler keeps its own copy of describe.
    template <class E>
    void watch(std::function<std::string(const EventPtr&)> describe)
    {
        EventBus::sharedInstance().subscribe(
            [this, describe](const EventPtr& event) {
                // The lock is held while describe runs too, so a describer must not call lines():
                // the mutex is not recursive.
                std::lock_guard<std::mutex> lock(mutex_);
                lines_.push_back(describe(event));
            },
            nextHandlerId(), typeid(E));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Logs in and opens a store in which only the libraries and the sync controller are doubles; the
// other makers stay the defaults. Requests therefore really reach the loopback server, while their
// local after-effects end up in calls.
class LibraryActionsLoopbackTest : public LoggedInLoopbackTest {
protected:
    void SetUp() override
    {
        DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
        // The makers capture this local pointer instead of the fixture. Each double then owns a
        // share of the log, which stays valid even if the store, a member of the base class,
        // outlives the fixture's own members.
        const CallLogPtr log = calls;
        const auto journal = boost::make_shared<DataStoreJournal>();
        makers.syncLibraries = [log, journal](const DataStorePtr&) {
            return boost::make_shared<RecordingLibraries>(journal, log);
        };
        makers.syncController = [log](const DataStorePtr&) { return boost::make_shared<RecordingSyncController>(log); };
        ASSERT_NO_FATAL_FAILURE(loginAndOpenStore(makers));
    }

    // Builds a node in memory only; it is not written to the store's node index. Id 7001 reads
    // back as "ChannelNode-7001" in the event lines.
    static NodePtr channelNode(NodeID::value_t id, const std::string& title)
    {
        return boost::make_shared<Node>(*NodeID::makeChannelNodeID(id), title);
    }

    // A body that is not valid JSON makes parse throw, which fails the calling test.
    std::vector<nlohmann::json> bodiesTo(const std::string& path) const
    {
        std::vector<nlohmann::json> bodies;
        for (const RecordedRequest& request : requestsTo("POST", path)) {
            bodies.push_back(nlohmann::json::parse(request.body));
        }
        return bodies;
    }

    // Waits for at least count entries, not exactly that many, so callers compare the list
    // afterwards to catch surplus calls. Gives false after 30 seconds.
    bool callsReach(std::size_t count)
    {
        return pumpMainLoopUntil([&] { return calls->calls().size() >= count; }, 30s);
    }

    // Callers execute the returned action as a temporary, so their reference is gone at the end of
    // the statement, possibly before the answer arrives. The outcome must not depend on the caller
    // keeping the action.
    boost::shared_ptr<RemoveFromLibraryAction> remover(NodeID::value_t nodeId, long long libraryId)
    {
        const auto action = boost::make_shared<RemoveFromLibraryAction>(channelNode(nodeId, "Lease.pdf"), libraryId);
        action->setServer(session);
        return action;
    }

    CallLogPtr calls = boost::make_shared<CallLog>();
    // Listens from construction, before SetUp logs in, so a watched event raised during login
    // would also appear in the exact comparisons.
    LibraryEvents events;
    DeviceLibrariesModel libraryModel{server, model};
    LibraryMembershipModel members{server, model};
};

} // namespace

// Neither action is given a target library, which is what makes it ask for a new one. The second
// has no server either and must still raise the same event.
TEST_F(LibraryActionsLoopbackTest, TargetZeroAsksForANewLibraryAndSendsNothing)
{
    const NodePtr node = channelNode(7001, "Projects");
    AddToLibraryAction withServer(node);
    withServer.setServer(session);
    EXPECT_TRUE(withServer.addingToNewLibrary());
    withServer.execute();
    AddToLibraryAction withoutServer(node);
    withoutServer.execute();

    // Waiting for both events first gives the two actions time to finish before the checks that
    // nothing was posted or logged.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return events.lines().size() == 2; }));
    EXPECT_EQ(events.lines(), (std::vector<std::string>{"CreateNewLibrary ChannelNode-7001",
                                                        "CreateNewLibrary ChannelNode-7001"}));
    EXPECT_TRUE(requestsTo("POST", DeviceLibrariesModel::AddNodeToLibraryPath).empty());
    EXPECT_TRUE(calls->calls().empty());
}

TEST_F(LibraryActionsLoopbackTest, AnAddMarksTheLibraryAndAsksForASyncOnceItClosesWhateverTheAnswer)
{
    for (const int status : {200, 500}) {
        SCOPED_TRACE(status);
        // The 200 round runs on the model's own answer; only the 500 has to be scripted.
        if (status != 200) {
            libraryModel.scriptStatuses(DeviceLibrariesModel::AddNodeToLibraryPath, {status});
        }
        // The log grows over both rounds, so each looks only at its own part: before is 0 in the
        // first and 2 in the second, where entries 2 and 3 are compared.
        const std::size_t before = calls->calls().size();
        auto action = boost::make_shared<AddToLibraryAction>(channelNode(7002, "Minutes.docx"));
        action->setServer(session);
        action->setTargetLibrary(88);
        EXPECT_FALSE(action->addingToNewLibrary());
        action->execute();
        // Drops the test's reference while the request may still be under way; the follow-up calls
        // must come all the same.
        action.reset();
        ASSERT_TRUE(callsReach(before + 2));
        const std::vector<std::string> all = calls->calls();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
                  (std::vector<std::string>{"invalidateLibrary 88", "syncRequested false"}));
    }
    const auto bodies = bodiesTo(DeviceLibrariesModel::AddNodeToLibraryPath);
    // Two bodies show that the round answered with 500 sent its request as well. It is an ASSERT
    // because the next line indexes the list.
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0], (nlohmann::json{{"libraryId", 88}, {"channelNodeId", 7002}}));
}

// Unlike an add, whose sync request lands in the controller double's log, a removal is seen asking
// through a SyncRequested event, so calls holds just the invalidation.
TEST_F(LibraryActionsLoopbackTest, ARemovalAsksForASyncBeforeAnnouncingTheNodeGone)
{
    members.addMember(88, 7003);
    remover(7003, 88)->execute();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return events.lines().size() == 2; }, 30s));
    EXPECT_EQ(events.lines(), (std::vector<std::string>{"SyncRequested", "NodeDeleted ChannelNode-7003"}));
    EXPECT_FALSE(members.isMember(88, 7003));
    EXPECT_EQ(calls->calls(), std::vector<std::string>{"invalidateLibrary 88"});
    EXPECT_EQ(bodiesTo(LibraryMembershipModel::RemoveNodeFromLibraryPath)[0],
              (nlohmann::json{{"libraryId", 88}, {"channelNodeId", 7003}}));
}

TEST_F(LibraryActionsLoopbackTest, AFailedRemovalIsShownAsAnErrorAndChangesNothing)
{
    struct Case {
        std::function<void()> script;
        std::string text;
    };
    // Three ways to fail, each with its own text: a refusal shows the server's message, an empty
    // object gives the action's fallback, and a status 500 gives the connection text, with
    // "Internal" not shown.
    const std::vector<Case> cases{
        {[&] { members.refuseNext("Library is locked"); }, "Library is locked"},
        {[&] { members.answerNextWithEmptyObject(); }, "Unable to remove item from library."},
        {[&] { members.answerNextWithStatus(500, "Internal"); }, "There was a problem connecting to the server."},
    };
    // Added once for all rounds, since a failed removal has to leave the membership in place.
    members.addMember(88, 7004);
    DialogTestResponder responder({Dialogs::DialogResult::OK, Dialogs::DialogResult::OK, Dialogs::DialogResult::OK});
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].text);
        cases[i].script();
        remover(7004, 88)->execute();
        // The responder keeps earlier dialogs, so round i waits for i + 1 of them and reads the
        // one at index i; the third round waits for 3 and reads index 2.
        ASSERT_TRUE(pumpMainLoopUntil([&] { return responder.dialogs().size() == i + 1; }, 30s));
        const Dialogs::ShowDialogEventPtr dialog = responder.dialogs()[i];
        EXPECT_EQ(dialog->getText(), cases[i].text);
        EXPECT_EQ(dialog->getCaption(), "Error");
        EXPECT_EQ(dialog->getButtons(), Dialogs::DialogButtons::OK);
        EXPECT_EQ(dialog->getStyle(), Dialogs::DialogStyle::Error);
        EXPECT_TRUE(dialog->isModal());
    }
    EXPECT_TRUE(members.isMember(88, 7004));
    EXPECT_TRUE(calls->calls().empty());
    EXPECT_TRUE(events.lines().empty());
}

TEST_F(LibraryActionsLoopbackTest, AnUnansweredRemovalDialogHoldsUpNoOtherRequest)
{
    // Given no answers, the responder leaves the dialog open until the test sets a result itself.
    DialogTestResponder responder;
    members.refuseNext("Library is locked");
    remover(7005, 88)->execute();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return responder.dialogs().size() == 1; }, 30s));

    // The dialog waits; an add still goes out, closes and is handled.
    AddToLibraryAction add(channelNode(7006, "Deed.pdf"));
    add.setServer(session);
    add.setTargetLibrary(89);
    add.execute();
    // An add logs two entries and the refused removal none, so a count of 2 means the add has been
    // handled while the dialog is still open.
    EXPECT_TRUE(callsReach(2));
    EXPECT_EQ(calls->calls(), (std::vector<std::string>{"invalidateLibrary 89", "syncRequested false"}));

    responder.dialogs()[0]->setResult(Dialogs::DialogResult::OK);
}

// Covers the device sync switch first, then the labels of the library and browse actions. A new
// SyncLibraryAction switches sync on; setSyncLibrary(false) turns it into the off switch.
TEST_F(LibraryActionsLoopbackTest, SyncSwitchAndBrowseEntries)
{
    const NodePtr library = boost::make_shared<Node>(*NodeID::make(NodeClasses::Library, 610), "Board");
    SyncLibraryAction on(library);
    on.setServer(session);
    on.execute();
    SyncLibraryAction off(library);
    off.setServer(session);
    off.setSyncLibrary(false);
    off.execute();
    SyncLibraryAction(library).execute(); // no server: nothing
    // The braces matter: with parentheses around NodePtr() this line would declare a function
    // instead of an object.
    SyncLibraryAction noNode{NodePtr()};
    noNode.setServer(session);
    noNode.execute();
    // Four executes leave two entries, as the ones lacking a server or a node add none. There is
    // no wait here, so the calls have to happen inside execute itself.
    EXPECT_EQ(calls->calls(), (std::vector<std::string>{"setSyncLibraryToDevice 610 true",
                                                        "setSyncLibraryToDevice 610 false"}));

    struct Case {
        boost::shared_ptr<NodeAction> action;
        std::string name, icon;
    };
    const std::vector<Case> cases{
        {boost::make_shared<AddToLibraryAction>(library), "Add to Library", "action_move_up"},
        {boost::make_shared<RemoveFromLibraryAction>(library, 1), "Remove from Library", "action_close"},
        {boost::make_shared<SyncLibraryAction>(library), "Sync Library to Device", ""},
        {boost::make_shared<BrowseNodeSyncAction>(library), "Add To My Device", ""},
        {boost::make_shared<BrowseNodeManageAction>(library), "Manage", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.action->name(), c.name);
        EXPECT_EQ(c.action->icon(), c.icon);
        // None of these actions has been given a server, and nodeAction must cope with that.
        EXPECT_NO_THROW(c.action->nodeAction());
    }
    RemoveFromLibraryAction noServer(library, 1);
    EXPECT_NO_THROW(noServer.execute());
    EXPECT_TRUE(requestsTo("POST", LibraryMembershipModel::RemoveNodeFromLibraryPath).empty());
}
