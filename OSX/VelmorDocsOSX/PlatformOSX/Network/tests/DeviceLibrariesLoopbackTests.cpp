// The device-library list end to end: a logged-in session against the
// loopback server, the list fetched in its device form (the getlibraries
// request) or its browse form (the all-libraries browse node), the user's
// choices saved and the library removed, with the events, the library-list
// refresh and the new sync that follow.

#include "Keldar/Data/DeviceLibraries.h"
#include "Keldar/Data/DeviceLibrary.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/tests/DataStoreDoubles.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "Halvik/Async/MainRunLoop.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/HasEventHandlers.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Core/SettledSubscriptions.h"
#include "TestSupport/Loopback/BrowseModel.h"
#include "TestSupport/Loopback/DeviceLibrariesModel.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <mutex>
#include <optional>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;

// The library events as the bus delivers them: kind, result and whether on
// the main thread.
class DeviceLibraryEventRecorder : private HasEventHandlers {
public:
    // The defaulted comparison lets a test check kind, result and thread in a single EXPECT_EQ.
    struct Seen {
        std::string kind;
        bool succeeded;
        bool onMainThread;
        bool operator==(const Seen&) const = default;
    };

    DeviceLibraryEventRecorder()
    {
        subscribe<DeviceLibraryEvents::DeviceLibrariesFetchFinished>("fetch");
        subscribe<DeviceLibraryEvents::DeviceLibrariesSaveFinished>("save");
    }
    // The handlers capture this, so they must be unsubscribed and settled before the mutex and the
    // vector are destroyed.
    ~DeviceLibraryEventRecorder() { unsubscribeAndSettle(*this); }

    // Returns a copy taken under the lock, so a test can examine it while handlers on other
    // threads go on recording.
    std::vector<Seen> seen() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    std::size_t count() const { return seen().size(); }

private:
    // E decides which event type is subscribed to, through its typeid, while the handler reads the
    // result through the base class that the library events share. The kind string is what tells
    // the two subscriptions apart in the record.
    template <class E>
    void subscribe(const std::string& kind)
    {
        EventBus::sharedInstance().subscribe(
            [this, kind](const EventPtr& event) {
                const auto typed = boost::dynamic_pointer_cast<DeviceLibraryEvents::DeviceLibrariesEvent>(event);
                std::lock_guard<std::mutex> lock(mutex_);
                // The thread is asked for inside the handler, so the record shows where the bus
                // delivered the event and not where the test reads it.
                seen_.push_back({kind, typed->getSucceeded(), Halvik::MainRunLoop::isMainThread()});
            },
            nextHandlerId(), typeid(E));
    }

    // Mutable because the const reader seen() has to lock it too.
    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
};

// Copies the names out inside the withLibraryList callback, in list order, so callers can compare
// them without holding on to the rows.
std::vector<std::string> deviceLibraryNamesOf(const DeviceLibrariesPtr& libraries)
{
    std::vector<std::string> names;
    libraries->withLibraryList([&](DeviceLibraries::LibraryList& list) {
        for (const DeviceLibraryPtr& row : list) {
            names.push_back(row->getName());
        }
    });
    return names;
}

// Logs in against the loopback server with sync doubles that write to a journal. A test sets up
// the two models, calls start(), and then drives libraries, which is null until start() has run.
// Outcomes are read from the recorded events, the server's requests and the journal.
class DeviceLibrariesLoopbackTest : public LoggedInLoopbackTest {
protected:
    DeviceLibrariesLoopbackTest()
    {
        Zyr::ChannelContainer::GetChannel("DeviceLibraries")->SetThreshold(Zyr::Channel::DEBUG);
        // The ids and names are out of order on purpose, so that sorting visibly changes the list.
        // The mixed case and the leading underscore show which ordering is used.
        libraryModel.setLibraries({DeviceLibrariesModel::library(4, "delta", 400),
                                   DeviceLibrariesModel::library(1, "_misc", 100),
                                   DeviceLibrariesModel::library(2, "Charlie", 200),
                                   DeviceLibrariesModel::library(3, "charlie2", 300)});
    }

    // Logs in with the sync controller and the synchronised libraries
    // journaled, under a policy with or without advanced library management.
    void start(std::optional<bool> advancedManagement = std::nullopt)
    {
        // Starts from the default makers and replaces two of them, so the rest of the store,
        // including the device libraries, is made as usual.
        DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
        makers.syncController = [this](const DataStorePtr& store) {
            return boost::make_shared<SyncControllerDouble>(journal, store);
        };
        makers.syncLibraries = [this](const DataStorePtr&) {
            return boost::make_shared<SyncLibrariesDouble>(journal, "SyncLibraries", DeclaredClasses{});
        };
        ASSERT_NO_FATAL_FAILURE(loginAndOpenStore(makers));
        nlohmann::json policy = {{"ServerPolicy", true}, {"allowCachedCredentials", true},
                                 {"allowWebsockets", false}, {"allowDeviceEncryption", true}};
        // With no value the key is left out of the policy altogether, which is a case of its own
        // beside false. The tests see the getlibraries request for both, and the browse node for
        // true.
        if (advancedManagement) {
            policy["allowAdvancedLibManagement"] = *advancedManagement;
        }
        // The policy is saved after the login and before a test's first update, so the update
        // finds the form of the list it should fetch.
        config->saveSecurityPolicy(SecurityPolicy::make(JsonWrapper::make(policy.dump())), "");
        libraries = store->getDeviceLibraries();
        ASSERT_TRUE(libraries);
    }

    // Starts an update and waits for its fetch event.
    bool update()
    {
        // Counted before the update starts; an event that arrived before a later count would be
        // missed and the wait would run to its 30 seconds. The result says that an event came, not
        // that the fetch succeeded, so failing fetches return true here as well.
        const std::size_t before = events.count();
        EXPECT_TRUE(libraries->updateLibraries());
        return pumpMainLoopUntil([&] { return events.count() > before; }, 30s);
    }

    // Saves and waits for the save event (and, after a success, for the
    // new sync it asks for).
    void saveAndWait()
    {
        const std::size_t before = events.count();
        ASSERT_TRUE(libraries->saveLibraries());
        ASSERT_TRUE(pumpMainLoopUntil([&] { return events.count() > before; }, 30s));
        // A failed save asks for no sync, so waiting for one would only time out.
        if (events.seen().back().succeeded) {
            ASSERT_TRUE(pumpMainLoopUntil([&] { return journaled("SyncController.requestNewSync") > 0; }, 30s));
        }
    }

    // Counts the journal lines equal to the given text; a line that merely contains it is not
    // counted.
    std::size_t journaled(const std::string& line) const
    {
        const auto calls = journal->calls();
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), line));
    }
    // The lines of the two journaled calls of interest, in order.
    std::vector<std::string> refreshCalls() const
    {
        // Dropping the other journal lines lets a test compare the order of these two calls
        // exactly.
        std::vector<std::string> found;
        for (const std::string& line : journal->calls()) {
            if (line == "SyncLibraries.requestLibraries" || line == "SyncController.requestNewSync") {
                found.push_back(line);
            }
        }
        return found;
    }

    CoreLogCapture log;
    // Members are destroyed in reverse order, so the recorder outlives the models, the journal and
    // the fixture's hold on libraries, and the log capture outlives the recorder.
    DeviceLibraryEventRecorder events;
    DeviceLibrariesModel libraryModel{server, model};
    BrowseModel browse{server, model};
    DataStoreJournalPtr journal = boost::make_shared<DataStoreJournal>();
    DeviceLibrariesPtr libraries;
};

using DeviceLibrarySeen = DeviceLibraryEventRecorder::Seen;

} // namespace

// start() without an argument leaves the advanced management key out of the policy, and the list
// is then fetched with the getlibraries request.
TEST_F(DeviceLibrariesLoopbackTest, TheDeviceFormFillsRowsInServerOrderThenSortsThemAndTellsTheWorkerPool)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const std::size_t eventsBefore = events.count();

    ASSERT_TRUE(update());
    EXPECT_EQ(requestsTo("GET", DeviceLibrariesModel::GetLibrariesPath).size(), 1u);
    // One line per object as it became a row, and one for the success.
    EXPECT_EQ(log.matching("Obtained libraries from the server").size(), 5u);
    // Neither plain byte order, which would put _misc second, nor a simple lower-case comparison,
    // which would put it first: letters come first without regard to case, and the underscore goes
    // last.
    EXPECT_EQ(deviceLibraryNamesOf(libraries), (std::vector<std::string>{"Charlie", "charlie2", "delta", "_misc"}));
    // The last false is the thread: the event was delivered off the main thread.
    EXPECT_EQ(events.seen().back(), (DeviceLibrarySeen{"fetch", true, false}));
    // The event count shows that the fetch reported its end once, not once for each row.
    EXPECT_EQ(events.count(), eventsBefore + 1);
    EXPECT_TRUE(requestsTo("GET", "/device/browse/LibrariesAll").empty());
}

// Rows are fed in by hand through libraryFetchResponse while the fetch is open, so the test can
// tell a list that was left alone from one that was cleared again.
TEST_F(DeviceLibrariesLoopbackTest, ASecondUpdateDuringAFetchSendsNothingAndAFailedFetchKeepsTheRowsReceived)
{
    ASSERT_NO_FATAL_FAILURE(start(false));
    ASSERT_TRUE(update());
    ASSERT_EQ(deviceLibraryNamesOf(libraries).size(), 4u);

    // Holding the reply keeps the fetch open, so the second update below really falls within it.
    libraryModel.holdLibraryFetches();
    EXPECT_TRUE(libraries->updateLibraries());
    EXPECT_TRUE(deviceLibraryNamesOf(libraries).empty()) << "a new fetch starts from an empty list";
    // The total of two includes the request of the first, completed update. Waiting for it proves
    // that the held fetch has reached the server.
    ASSERT_TRUE(pumpMainLoopUntil(
        [&] { return requestsTo("GET", DeviceLibrariesModel::GetLibrariesPath).size() == 2; }, 30s));
    libraries->libraryFetchResponse(JsonWrapper(DeviceLibrariesModel::library(9, "kept")));
    // Returns true although it sends nothing; the request count checked after the release stays at
    // two.
    EXPECT_TRUE(libraries->updateLibraries());
    EXPECT_EQ(deviceLibraryNamesOf(libraries), std::vector<std::string>{"kept"}) << "the second update leaves the list";
    libraryModel.releaseLibraryFetches();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return events.count() == 2; }, 30s));
    // Lets queued work finish first, so a surplus event would have shown up before the count is
    // checked again.
    EXPECT_TRUE(drainNamedQueues(30s));
    EXPECT_EQ(events.count(), 2u) << "one event per fetch";
    EXPECT_EQ(requestsTo("GET", DeviceLibrariesModel::GetLibrariesPath).size(), 2u);

    // A 500: the rows received so far stay.
    libraryModel.scriptStatuses(DeviceLibrariesModel::GetLibrariesPath, {500});
    EXPECT_TRUE(libraries->updateLibraries());
    // The 500 brings no rows of its own, so this one stands for what had arrived before the
    // failure, and it must still be there afterwards.
    libraries->libraryFetchResponse(JsonWrapper(DeviceLibrariesModel::library(9, "kept")));
    ASSERT_TRUE(pumpMainLoopUntil([&] { return events.count() == 3; }, 30s));
    EXPECT_EQ(events.seen().back(), (DeviceLibrarySeen{"fetch", false, false}));
    EXPECT_EQ(deviceLibraryNamesOf(libraries), std::vector<std::string>{"kept"});
    EXPECT_EQ(log.matching("Obtaining list of libraries failed").size(), 1u);
}

// With advanced management allowed, the rows come from the children of a browse node. A child
// lacking its library object costs one log line and one row, but the fetch as a whole still
// succeeds.
TEST_F(DeviceLibrariesLoopbackTest, TheBrowseFormListsTheAllLibrariesChildrenAndSkipsOneWithoutALibrary)
{
    // Builds a browse node with the library nested inside it; extra is merged into the inner
    // library, not into the node around it.
    const auto browseLibrary = [](std::int64_t id, const std::string& name, const nlohmann::json& extra) {
        nlohmann::json library = {{"id", id}, {"name", name}};
        library.update(extra);
        return nlohmann::json{{"id", id}, {"name", name}, {"library", library}}.dump();
    };
    browse.setListing("LibrariesAll",
                      {browseLibrary(31, "tax", {{"rawSize", 2048}, {"onThisDevice", true}}),
                       nlohmann::json{{"id", 32}, {"name", "Orphan"}}.dump(),
                       browseLibrary(33, "Legal", {{"thisUserIsOwner", true}, {"sharedWithCurrentUser", true}})});
    ASSERT_NO_FATAL_FAILURE(start(true));

    ASSERT_TRUE(update());
    EXPECT_EQ(events.seen().back(), (DeviceLibrarySeen{"fetch", true, false}));
    EXPECT_TRUE(requestsTo("GET", DeviceLibrariesModel::GetLibrariesPath).empty());
    EXPECT_EQ(requestsTo("GET", "/device/browse/LibrariesAll").size(), 1u);
    EXPECT_EQ(deviceLibraryNamesOf(libraries), (std::vector<std::string>{"Legal", "tax"}));
    EXPECT_EQ(log.matching("LibraryNodeID NodeIDPtr(BrowseLibrary-32) could not return library JSON").size(), 1u);

    // The fields given to this child come back through the row: rawSize 2048 as its size, and
    // onThisDevice as both the current and the initial choice. Without thisUserIsOwner it is not
    // editable, unlike the Legal library below.
    const DeviceLibraryPtr tax = libraries->getDeviceLibrary(31);
    ASSERT_TRUE(tax);
    EXPECT_EQ(tax->getSize(), 2048);
    EXPECT_TRUE(tax->isOnDevice());
    EXPECT_TRUE(tax->isOnDeviceInitialState());
    EXPECT_FALSE(tax->isEditable());
    const DeviceLibraryPtr legal = libraries->getDeviceLibrary(33);
    ASSERT_TRUE(legal);
    EXPECT_TRUE(legal->isEditable());
    EXPECT_TRUE(legal->isShared());
    // A row from the browse form can be traced back to its node, whose id pairs the BrowseLibrary
    // class with the library's number.
    const NodePtr node = libraries->getBrowseNode(legal);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->getID(), *NodeID::make(NodeClasses::BrowseLibrary, 33));
    // The child that was skipped has no row to look up either.
    EXPECT_FALSE(libraries->getDeviceLibrary(32));

    // Asked again: the browse source asks the server again.
    ASSERT_TRUE(update());
    EXPECT_EQ(requestsTo("GET", "/device/browse/LibrariesAll").size(), 2u);
    EXPECT_EQ(deviceLibraryNamesOf(libraries), (std::vector<std::string>{"Legal", "tax"}));
}

// Covers the whole path of a save: the changed choice, the request body, the server's own copy,
// the event, and then the library refresh followed by the sync request.
TEST_F(DeviceLibrariesLoopbackTest, ASaveSendsEveryRowAndAfterSuccessRefreshesTheListThenAsksForASync)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(update());
    // The last row after sorting is _misc, which is why body[3] and library id 1 are checked
    // below.
    libraries->withLibraryList([](DeviceLibraries::LibraryList& list) { list.back()->setOnDevice(true); });
    EXPECT_TRUE(libraries->isDirty());

    ASSERT_TRUE(libraries->saveLibraries());
    // Clean as soon as the save is sent, before any reply; the failing save in the next test shows
    // that this is taken back if the server refuses.
    EXPECT_FALSE(libraries->isDirty()) << "the choices count as sent";
    // A save during a running one returns true without sending a second request, as the single
    // POST checked below confirms.
    EXPECT_TRUE(libraries->saveLibraries()) << "a save is running";
    ASSERT_TRUE(pumpMainLoopUntil([&] { return !events.seen().empty() && events.seen().back().kind == "save"; }, 30s));
    ASSERT_TRUE(pumpMainLoopUntil([&] { return journaled("SyncController.requestNewSync") == 1; }, 30s));

    const auto sent = requestsTo("POST", DeviceLibrariesModel::UpdateLibrariesPath);
    ASSERT_EQ(sent.size(), 1u);
    const nlohmann::json body = nlohmann::json::parse(sent[0].body);
    ASSERT_EQ(body.size(), 4u);
    for (const nlohmann::json& row : body) {
        // The exact field count catches an extra field, which the key checks alone would let
        // through.
        EXPECT_EQ(row.size(), 6u) << row;
        for (const char* key : {"name", "id", "onDevice", "forcedSync", "sharedBy", "sharedWith"}) {
            EXPECT_TRUE(row.contains(key)) << key;
        }
        // Ids travel as strings in this request, although the model's libraries were made with
        // numeric ones.
        EXPECT_TRUE(row["id"].is_string());
    }
    EXPECT_EQ(body[3], (nlohmann::json{{"name", "_misc"}, {"id", "1"}, {"onDevice", true}, {"forcedSync", false},
                                       {"sharedBy", false}, {"sharedWith", false}}));
    // The model keeps the order given in the fixture's constructor, 4, 1, 2, 3, so index 1 is the
    // library with id 1, whereas the same library is at index 3 in the sorted body.
    EXPECT_EQ(nlohmann::json::parse(libraryModel.libraries()[1])["onDevice"], true) << "the server took it";
    EXPECT_EQ(events.seen().back(), (DeviceLibrarySeen{"save", true, false}));
    // The order matters here: the library list is asked for again before the new sync is
    // requested.
    EXPECT_EQ(refreshCalls(),
              (std::vector<std::string>{"SyncLibraries.requestLibraries", "SyncController.requestNewSync"}));
    EXPECT_FALSE(libraries->isDirty());
}

TEST_F(DeviceLibrariesLoopbackTest, AFailedSaveShowsTheChoicesAsUnsavedAndTheNextSaveIsSent)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(update());
    libraries->withLibraryList([](DeviceLibraries::LibraryList& list) { list.front()->setOnDevice(true); });

    // One status is scripted, so it is used up by the first save and the second one gets the
    // model's normal answer.
    libraryModel.scriptStatuses(DeviceLibrariesModel::UpdateLibrariesPath, {500});
    ASSERT_NO_FATAL_FAILURE(saveAndWait());
    EXPECT_EQ(events.seen().back(), (DeviceLibrarySeen{"save", false, false}));
    EXPECT_TRUE(libraries->isDirty()) << "the server kept the old assignment";
    EXPECT_TRUE(refreshCalls().empty());

    // No choice is changed in between; the repeated save sends the same one again, bringing the
    // POST count to two.
    ASSERT_NO_FATAL_FAILURE(saveAndWait());
    EXPECT_EQ(requestsTo("POST", DeviceLibrariesModel::UpdateLibrariesPath).size(), 2u);
    EXPECT_EQ(events.seen().back(), (DeviceLibrarySeen{"save", true, false}));
    EXPECT_FALSE(libraries->isDirty());

    // The save above left Charlie on the device, so clearing it and setting charlie2 are both real
    // changes from the saved state.
    libraries->withLibraryList([](DeviceLibraries::LibraryList& list) {
        list[0]->setOnDevice(false);
        list[1]->setOnDevice(true);
    });
    EXPECT_TRUE(libraries->isDirty());
    // Drops the unsaved changes without a request, so the list counts as clean again.
    libraries->reset();
    EXPECT_FALSE(libraries->isDirty());
}

TEST_F(DeviceLibrariesLoopbackTest, ARemoveRequestAsksForASyncAndARefusedOneAsksForNothing)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // Library 77 is not among the fixture's four and no update has run, so the request needs no
    // row in the list; the number goes into the request path.
    libraries->sendRemoveRequest(*NodeID::make(NodeClasses::BrowseLibrary, 77));
    ASSERT_TRUE(pumpMainLoopUntil([&] { return journaled("SyncController.requestNewSync") == 1; }, 30s));
    EXPECT_EQ(requestsTo("GET", "/device/devicelibraries/removelibrary/77").size(), 1u);

    // A refused remove asks for nothing.
    libraryModel.scriptStatuses(DeviceLibrariesModel::RemoveLibraryPrefix, {500});
    // A different id gives this request its own path, so it can be told from the accepted one.
    libraries->sendRemoveRequest(*NodeID::make(NodeClasses::BrowseLibrary, 78));
    ASSERT_TRUE(pumpMainLoopUntil(
        [&] { return requestsTo("GET", "/device/devicelibraries/removelibrary/78").size() == 1; }, 30s));
    // The arrival of the request does not mean that its reply has been handled. Draining the
    // queues gives a wrong sync request the chance to reach the journal before the count is
    // checked.
    EXPECT_TRUE(drainNamedQueues(30s));
    EXPECT_EQ(journaled("SyncController.requestNewSync"), 1u);
}

TEST_F(DeviceLibrariesLoopbackTest, AWalkerOnTheUIThreadNeverSeesATornListWhileAFetchAddsRows)
{
    std::vector<std::string> objects;
    // Starting the names at 1000 keeps them equally long, so sorting by name gives the same order
    // as the ids. With bare numbers, library 10 could sort before library 2, and the position
    // check below would fail once the list was sorted.
    for (int i = 0; i < 100; ++i) {
        objects.push_back(DeviceLibrariesModel::library(i, "library " + std::to_string(1000 + i)));
    }
    libraryModel.setLibraries(objects);
    ASSERT_NO_FATAL_FAILURE(start());

    const std::size_t before = events.count();
    // Calls updateLibraries directly instead of the update() helper, because the walking has to
    // happen inside the waiting loop.
    ASSERT_TRUE(libraries->updateLibraries());
    std::size_t walks = 0;
    bool consistent = true;
    // The predicate does the walking: each time the pump evaluates it, the list is checked from
    // this thread while the fetch may be adding rows, until the fetch event is recorded.
    ASSERT_TRUE(pumpMainLoopUntil(
        [&] {
            // Every row a walk sees is whole, and the rows are the server's
            // first ones in its order until the fetch sorts them.
            libraries->withLibraryList([&](DeviceLibraries::LibraryList& list) {
                for (std::size_t i = 0; i < list.size(); ++i) {
                    // Once false it stays false, so a single bad walk fails the test even if later
                    // ones look right. The null check comes before the row is used.
                    consistent = consistent && list[i] && list[i]->getIden() == static_cast<std::int64_t>(i);
                }
            });
            ++walks;
            return events.count() > before;
        },
        30s));
    EXPECT_TRUE(consistent);
    // Guards against passing without having looked at the list at all.
    EXPECT_GT(walks, 0u);
    EXPECT_EQ(deviceLibraryNamesOf(libraries).size(), 100u);
}

// Unlike a failed fetch in the device form, which keeps rows received before the error, this one
// leaves nothing, and the rows of the earlier good fetch do not come back.
TEST_F(DeviceLibrariesLoopbackTest, AFailedBrowseFetchEndsFalseWithAnEmptyListEvenAfterAGoodOne)
{
    browse.setListing("LibrariesAll", {BrowseModel::library(31, "tax")});
    ASSERT_NO_FATAL_FAILURE(start(true));
    ASSERT_TRUE(update());
    ASSERT_EQ(deviceLibraryNamesOf(libraries), std::vector<std::string>{"tax"});

    browse.scriptFailures("LibrariesAll", {503}, "down");
    // True although the fetch fails, since the helper reports that the event arrived; the result
    // is in the event checked next.
    ASSERT_TRUE(update());
    EXPECT_EQ(events.seen().back(), (DeviceLibrarySeen{"fetch", false, false}));
    EXPECT_TRUE(deviceLibraryNamesOf(libraries).empty());

    // The next update is a new fetch.
    ASSERT_TRUE(update());
    EXPECT_EQ(events.seen().back(), (DeviceLibrarySeen{"fetch", true, false}));
    // One request for each of the three updates, so the failure neither caused a retry of its own
    // nor blocked the next fetch.
    EXPECT_EQ(requestsTo("GET", "/device/browse/LibrariesAll").size(), 3u);
}
