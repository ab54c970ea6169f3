// The login chain as the program runs it, over the application-run fixture:
// the platform's application object with its own machine, sessions, stores
// and queues against the loopback device-API server.

#include "OSX/VelmorDocsOSX/ApplicationRuns/tests/ApplicationRunTest.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;

} // namespace

// The three fixed requests are compared in order and the log supplies what the network cannot
// show. What follows the login request is left open, since a sync may already be sending requests
// by then.
TEST_F(ApplicationLoginTest, AFirstLoginRefreshesThePolicyAsksTheVersionLogsInAndEntersBrowse)
{
    ASSERT_NO_FATAL_FAILURE(startApplication());
    const auto workflow = loginWorkflow();
    ASSERT_TRUE(workflow);
    ASSERT_NO_FATAL_FAILURE(login());
    ASSERT_TRUE(pumpMainLoopUntil([&] { return inBrowse(); }, 60s));

    const std::vector<std::string> requests = received();
    // This has to be a fatal check: the comparison below builds a range up to begin() + 3, which
    // is undefined with fewer than three requests.
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(requests.begin(), requests.begin() + 3),
              (std::vector<std::string>{"GET /device/security/policy", "GET /device/authorization/version",
                                        "POST /device/authorization/login"}));
    // The comparison above has shown that the policy request comes first. On a first login there
    // is no stored tag to offer as If-None-Match and no session cookie yet.
    const RecordedRequest policyRequest = server.requests().front();
    EXPECT_FALSE(policyRequest.header("If-None-Match"));
    EXPECT_FALSE(policyRequest.header("Cookie"));
    EXPECT_EQ(log.matching("Refreshing security policy before processing first login").size(), 1u);
    EXPECT_TRUE(session()->isFirstTimeLoginToServer());
    UserPreferences saved;
    saved.load(false);
    EXPECT_TRUE(saved.isShowGettingStartedAtLogin());
    EXPECT_EQ(log.matching(kStoreAvailableEntry).size(), 1u);

    // The success that follows finds the browse state, which has no row
    // for it; the login workflow is not asked to show it.
    ASSERT_TRUE(pumpMainLoopUntil(
        [&] {
            return !log.matching("has no available transition for event LoginStatus::LoginSuccess from state 0").empty();
        },
        30s));
    // An event without a row is logged once for each state the machine is in, here 3 and then 0.
    // Having waited for the state 0 line, the test can count the state 3 line without waiting
    // again.
    const auto successFrom3 = log.matching(
        "WorkflowStateController_ has no available transition for event LoginStatus::LoginSuccess from state 3");
    EXPECT_EQ(successFrom3.size(), 1u);
    EXPECT_TRUE(workflow->textsStarting("showLoginStatus").empty());
    EXPECT_TRUE(failures().empty());
}

// The announced size is the corpus's real total, 12582912 bytes or 12 times 1048576. The test then
// checks three layers in turn: the node index, the downloaded files on disk, and the text search.
TEST_F(ApplicationLoginTest, TheFirstSyncAsksOnceOnTheUiThreadAndBringsEveryDocument)
{
    nodes.setTotalDownloadSize(static_cast<std::int64_t>(corpus.totalBytes));
    ASSERT_EQ(corpus.totalBytes, 12582912u);
    ASSERT_NO_FATAL_FAILURE(firstLoginAndSync());
    const auto browse = pathWorkflow();
    ASSERT_TRUE(browse);
    // Comparing the whole list with a single entry checks both the arguments and the count, so a
    // second question during the same sync would fail here.
    EXPECT_EQ(browse->textsStarting("confirmSync"), std::vector<std::string>{"confirmSync true false ui"});
    EXPECT_FALSE(getApp()->getSyncController()->isSyncInProgress());

    const auto store = boost::dynamic_pointer_cast<DataStoreImpl>(getApp()->getDataStore());
    ASSERT_TRUE(store);
    for (const std::int64_t id : corpus.documents) {
        SCOPED_TRACE(id);
        const NodeIDPtr node = NodeID::makeChannelNodeID(id);
        EXPECT_TRUE(store->getNodeIndex()->getNodeFromIndex(*node));
        const boost::filesystem::path data = store->getNodeDataFactory()->getDownloadedFilePath(*node);
        ASSERT_TRUE(boost::filesystem::exists(data)) << "the document's data is on the device";
        EXPECT_EQ(data.parent_path().filename(), "NodeData");
    }
    // What a run applied is acknowledged as the next run starts.
    ASSERT_NO_FATAL_FAILURE(syncOnRequest());
    // The journal still holds one entry per document after two runs, so the second run must add no
    // change of its own besides acknowledging those of the first.
    const std::vector<SyncAckModel::Change> journal = acks.journal(device);
    EXPECT_EQ(journal.size(), kCorpusDocuments);
    for (const SyncAckModel::Change& change : journal) {
        EXPECT_TRUE(change.acknowledged) << change.node;
    }
    EXPECT_EQ(search(L"corpus6405"), std::vector<std::string>{NodeID::makeChannelNodeID(6405)->toString()});
}

// The flag passed to firstLoginAndSync makes the user's answer a refusal. The question itself must
// be the same as in an accepted first sync; the difference shows in the empty index and the
// disabled schedule.
TEST_F(ApplicationLoginTest, AVetoedFirstSyncAppliesNothingAndStopsTheTimedSyncs)
{
    nodes.setTotalDownloadSize(static_cast<std::int64_t>(corpus.totalBytes));
    ASSERT_NO_FATAL_FAILURE(firstLoginAndSync(true));
    EXPECT_EQ(pathWorkflow()->textsStarting("confirmSync"), std::vector<std::string>{"confirmSync true false ui"});
    const auto store = getApp()->getDataStore();
    ASSERT_TRUE(store);
    for (const std::int64_t id : corpus.documents) {
        EXPECT_FALSE(store->getNodeIndex()->getNodeFromIndex(*NodeID::makeChannelNodeID(id))) << id;
    }
    EXPECT_FALSE(getApp()->getSyncController()->isScheduleEnabled());
}

// Three attempts run in one application, and each starts from what the one before left. The order
// matters: the policy must fail before it has once succeeded, because a stored tag stops the
// refresh that the first two attempts rely on.
TEST_F(ApplicationLoginTest, AServerFailingMidLoginEndsInOneFailureAndLeavesNothingBehind)
{
    ASSERT_NO_FATAL_FAILURE(startApplication());
    const auto workflow = loginWorkflow();

    // The policy route drops the connection: no version request follows.
    policies.setFault(RouteFault::CloseWithoutAnswer);
    // login() only starts the attempt, so it passes even when the attempt is going to fail. The
    // outcome is read from failures() once the main loop and the queues have run.
    ASSERT_NO_FATAL_FAILURE(login());
    ASSERT_TRUE(waitForFailures(1));
    // Draining the queues lets a late request or a second failure arrive before the exact
    // comparisons below, which would otherwise pass simply by looking too early.
    drainNamedQueues(30s);
    EXPECT_EQ(received(), std::vector<std::string>{"GET /device/security/policy"});
    ASSERT_EQ(failures().size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test. The next check
    // asks for more text after the prefix, whose wording depends on the network error.
    EXPECT_EQ(failures().front().rfind("SERVER_UNAVAILABLE: ", 0), 0u) << failures().front();
    EXPECT_GT(failures().front().size(), std::string("SERVER_UNAVAILABLE: ").size()) << "the request's error text";
    EXPECT_EQ(workflow->textsStarting("showLoginStatus failure"),
              std::vector<std::string>{"showLoginStatus failure " + failures().front()});

    // The next attempt refreshes the policy again; now the version route
    // fails with 500: no login.
    policies.setFault(RouteFault::None);
    versions.setFault(RouteFault::ServerError);
    // The request log grows through the whole test. Its size at this point is the offset from
    // which received(sent) lists the second attempt's requests alone.
    const std::size_t sent = server.requests().size();
    ASSERT_NO_FATAL_FAILURE(login());
    ASSERT_TRUE(waitForFailures(2));
    drainNamedQueues(30s);
    EXPECT_EQ(received(sent), (std::vector<std::string>{"GET /device/security/policy", "GET /device/authorization/version"}));
    ASSERT_EQ(failures().size(), 2u);
    EXPECT_EQ(failures().back(), "SERVER_UNAVAILABLE: Error connecting to server (response code 500)");
    EXPECT_EQ(workflow->textsStarting("showLoginStatus failure").size(), 2u);

    EXPECT_EQ(sessionsEnded(), 0u);
    EXPECT_FALSE(storedCredentials());
    EXPECT_FALSE(anyDataStoreFolder());
    // The first entry is 2 in the login state and 3 in the browse state. It must be back at 2
    // here, or the third attempt would not start from the login state.
    EXPECT_EQ(machineStates()[0], 2);

    // With the version back, the next attempt logs in; the policy's tag is
    // stored now, so no refresh comes first.
    versions.setFault(RouteFault::None);
    const std::size_t before = server.requests().size();
    ASSERT_NO_FATAL_FAILURE(login());
    ASSERT_TRUE(pumpMainLoopUntil([&] { return inBrowse(); }, 60s));
    const std::vector<std::string> last = received(before);
    // The position of the login request bounds the count below: a policy request after the login
    // is allowed, one before it is not. The fatal check in between ensures that such a position
    // exists.
    const auto posted = std::find(last.begin(), last.end(), "POST /device/authorization/login");
    ASSERT_NE(posted, last.end());
    EXPECT_EQ(std::count(last.begin(), posted, "GET /device/security/policy"), 0);
}

// The failure is an event fed in by hand while the server is up and answering. That is why the
// logout request can still arrive, and why the text "gone" must come back unchanged in the status
// shown.
TEST_F(ApplicationLoginTest, AFailureInBrowseEndsTheSessionAtTheServerAndReturnsToLogin)
{
    nodes.setTotalDownloadSize(static_cast<std::int64_t>(kMiB));
    ASSERT_NO_FATAL_FAILURE(firstLoginAndSync());
    const auto workflow = loginWorkflow();
    ASSERT_TRUE(getApp()->isAuthenticated());

    getApp()->processEvent(
        boost::make_shared<LoginStatus::LoginFailure>(LoginStatus::LoginFailure::SERVER_UNAVAILABLE, "gone"));

    ASSERT_TRUE(pumpMainLoopUntil([&] { return machineStates()[0] == 2; }, 30s));
    EXPECT_TRUE(pumpMainLoopUntil([&] { return countReceived("GET /device/authorization/logout") == 1; }, 30s))
        << "the server saw the session end";
    EXPECT_EQ(sessionsEnded(), 1u);
    EXPECT_FALSE(getApp()->isAuthenticated());
    EXPECT_EQ(workflow->textsStarting("showLoginStatus failure"),
              std::vector<std::string>{"showLoginStatus failure SERVER_UNAVAILABLE: gone"});
}

// Here the connection cannot be made at all, while in the mid-login test it is accepted and then
// dropped. Both must give the same kind of failure and leave the same empty state.
TEST_F(ApplicationLoginTest, AFirstLoginToAStoppedServerFailsAndKeepsNothing)
{
    ASSERT_NO_FATAL_FAILURE(startApplication());
    server.stopListening();
    ASSERT_NO_FATAL_FAILURE(login());
    ASSERT_TRUE(waitForFailures(1));
    drainNamedQueues(30s);
    ASSERT_EQ(failures().size(), 1u);
    EXPECT_EQ(failures().front().rfind("SERVER_UNAVAILABLE: ", 0), 0u) << failures().front();
    EXPECT_EQ(machineStates()[0], 2);
    EXPECT_EQ(sessionsEnded(), 0u);
    EXPECT_FALSE(storedCredentials());
    EXPECT_FALSE(anyDataStoreFolder());
}

// The refusal is checked in four places: the error log, the reported failure, the status shown to
// the user, and the request count, which must not have moved.
TEST_F(ApplicationLoginTest, AnAttemptForAnotherTokenIsRefusedWithoutARequest)
{
    ASSERT_NO_FATAL_FAILURE(startApplication());
    const auto workflow = loginWorkflow();
    // A current session, not logged in; the attempt carries another token.
    const ServerConfigPtr config = ServerConfig::make(ServerAddress::make(server.url()));
    getApp()->getClientConfig()->setCurrentServerConfig(config, true);
    getApp()->setCurrentServer(Server::newServer(config));
    const std::size_t sent = server.requests().size();

    // The event is processed within this call, so the log can be read straight after it. The
    // resulting failure is reported through the queues and has to be waited for.
    getApp()->getState()->processEventSynchronously(
        boost::make_shared<LoginStatus::AttemptLogin>(boost::make_shared<AuthToken>()));

    const auto errors = log.matching(
        "Tried to do the login action for a token other than the middleware token for the current server. ");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front().level, "ERROR");
    EXPECT_EQ(errors.front().channel, "LoginWorkflowController");
    ASSERT_TRUE(waitForFailures(1));
    drainNamedQueues(30s);
    EXPECT_EQ(failures(), std::vector<std::string>{"Token Error: Tried to do the login action for a token other than "
                                                   "the middleware token for the current server."});
    EXPECT_EQ(workflow->textsStarting("showLoginStatus failure"),
              std::vector<std::string>{"showLoginStatus failure " + failures().front()});
    EXPECT_EQ(server.requests().size(), sent);
}

TEST_F(ApplicationLoginTest, TheFormsEditionLogsInOnlyToAServerOfVersionFourOrLater)
{
    // Declared before the application starts and kept to the end of the test, so the device
    // setting covers the start-up and all the cases.
    FormsEditionDevice forms;
    // The device status check reports no version, so each case's version
    // comes from the version resource.
    model.setServerVersion("");
    ASSERT_NO_FATAL_FAILURE(startApplication());
    const struct {
        const char* version;
        bool logsIn;
    } cases[] = {{"3.12.7", false}, {"4.0.0.1", true}, {"11.2", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        versions.setVersion(c.version);
        // There may be no configuration yet in the first round, hence the test for null. In later
        // rounds this clears the version the previous case left behind, so that the answer set
        // above decides.
        if (const ServerConfigPtr config = serverConfig()) {
            config->setServerVersion("");
        }
        const std::size_t sent = server.requests().size();
        // Failures add up over the cases, so each round waits for one more than it began with.
        // Waiting for a fixed number would return at once from the second round on.
        const std::size_t failed = failures().size();
        // A wrong password: a login that goes on is refused by the server,
        // and the next case starts again from the login state.
        ASSERT_NO_FATAL_FAILURE(login("not-the-password"));
        ASSERT_TRUE(waitForFailures(failed + 1));
        drainNamedQueues(30s);
        EXPECT_EQ(countReceived("GET /device/authorization/version", sent), 1u);
        // A passing version is recognised by the login request being sent, even though the wrong
        // password then makes that login fail as well. A refused version must stop before the
        // request.
        EXPECT_EQ(countReceived("POST /device/authorization/login", sent), c.logsIn ? 1u : 0u);
        if (!c.logsIn) {
            EXPECT_EQ(failures().back(), "SERVER_UNAVAILABLE: VelmorDocs Server must be at least version 4.0 to use VelmorForms.");
        }
        EXPECT_EQ(machineStates()[0], 2);
    }
}

// The state on disk is recorded while the session is online and compared again after an offline
// login. The server stops between logout and login, so entering the browse state and finding the
// document must both work from stored data.
TEST_F(ApplicationLoginTest, AfterTheFirstSyncALoginWithTheServerDownOpensTheStoreOffline)
{
    nodes.setTotalDownloadSize(static_cast<std::int64_t>(kMiB));
    ASSERT_NO_FATAL_FAILURE(firstLoginAndSync());
    const boost::filesystem::path storeFolder = DataPaths::getDataStorePath();
    ASSERT_TRUE(boost::filesystem::exists(storeFolder));
    const auto keyList = KeyListImpl::getKeyListFilePath();
    ASSERT_EQ(keyList.filename(), "KeyList.txt");
    // The content is kept and compared as a whole later, so a key list rewritten with different
    // keys is noticed even though the file still exists.
    const std::string keys = readFile(keyList);
    ASSERT_TRUE(storedCredentials());
    const auto keyFileKey = storedKeyFileKey();
    ASSERT_NO_FATAL_FAILURE(syncOnRequest());

    getApp()->logout();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return machineStates()[0] == 2 && !getApp()->getDataStore(); }, 30s));
    // The logout request has to arrive before the server stops listening below. Otherwise it would
    // fail against the stopped server and blur what the offline login itself causes.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return countReceived("GET /device/authorization/logout") == 1; }, 30s))
        << "the server saw the logout";
    const std::size_t failed = failures().size();
    // Taken after the logout has finished, so the later comparison covers only what the offline
    // login does to the session.
    const std::size_t endedBefore = sessionsEnded();
    server.stopListening();

    ASSERT_NO_FATAL_FAILURE(login());
    ASSERT_TRUE(pumpMainLoopUntil([&] { return inBrowse(); }, 60s));
    const std::vector<std::string> found{NodeID::makeChannelNodeID(6405)->toString()};
    EXPECT_EQ(search(L"corpus6405"), found);
    // The online validation fails against the stopped server, quietly.
    pumpMainLoopUntil([&] { return !getApp()->isLoggingIn(); }, 60s);
    // The two counts below are expected not to change, so work still queued after the validation
    // must finish before they are read.
    drainNamedQueues(30s);
    EXPECT_EQ(failures().size(), failed);
    EXPECT_EQ(sessionsEnded(), endedBefore);
    EXPECT_TRUE(inBrowse());
    EXPECT_TRUE(boost::filesystem::exists(storeFolder));
    EXPECT_EQ(readFile(keyList), keys);
    EXPECT_TRUE(storedCredentials());
    // Within EXPECT_TRUE a mismatch prints just the expression, not the two key values.
    EXPECT_TRUE(storedKeyFileKey() == keyFileKey);
    EXPECT_TRUE(log.matching("wipe").empty());
}

// The test builds the situation that could deadlock: the login holds the machine's lock while the
// main worker waits for that same lock. If opening the store needed the main worker, neither could
// go on and the ten seconds would run out.
TEST_F(ApplicationLoginTest, AnOfflineLoginUnderTheMachinesLockNeverWaitsForTheMainWorker)
{
    nodes.setTotalDownloadSize(static_cast<std::int64_t>(kMiB));
    ASSERT_NO_FATAL_FAILURE(firstLoginAndSync());
    ASSERT_NO_FATAL_FAILURE(syncOnRequest());
    getApp()->logout();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return machineStates()[0] == 2 && !getApp()->getDataStore(); }, 30s));
    server.stopListening();

    // While the attempt opens the store (under the machine's lock), failures
    // are posted; their processing waits for that lock on the main worker.
    std::atomic<bool> posted{false};
    DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
    // Copied out before the entry is replaced, because the replacement calls it to make the real
    // controller. Calling through makers.syncController instead would lead back into the
    // replacement.
    const auto makeSync = makers.syncController;
    makers.syncController = [&posted, makeSync](const DataStorePtr& store) {
        // exchange returns the old value, so the failures are posted only on the first call. A
        // store opened later gets its controller without them.
        if (!posted.exchange(true)) {
            std::atomic<bool> reached{false};
            // The marker is queued ahead of the failures. Once it has run, the worker has nothing
            // left before them and goes on to wait for the lock. Waiting for a failure to be
            // processed instead would block, as this thread's attempt holds that lock.
            WorkQueue::sharedInstance().performOnMainWorkerThread([&reached] { reached = true; });
            for (int i = 0; i < 3; ++i) {
                getApp()->processEvent(
                    boost::make_shared<LoginStatus::LoginFailure>(LoginStatus::LoginFailure::SERVER_UNAVAILABLE, "posted"));
            }
            waitUntil([&reached] { return reached.load(); });
        }
        return makeSync(store);
    };
    DataStoreImpl::setMakers(makers);

    std::atomic<bool> returned{false};
    // The attempt needs a thread of its own because this one has to keep the main loop running and
    // measure the time at once.
    std::thread attempt([&] {
        getApp()->login(kEditor, kEditorPassword, ServerAddress::make(server.url()));
        returned = true;
    });
    const bool inTime = pumpMainLoopUntil([&] { return returned.load(); }, 10s);
    // The thread uses local variables by reference, so it must end before the test returns, even
    // when the time limit was missed. This is also why the result is kept in inTime and checked
    // only afterwards.
    attempt.join();
    // The replaced maker refers to the local flag posted and is set for all stores, so it has to
    // be taken out before this test ends.
    DataStoreImpl::setMakers(DataStoreImpl::defaultMakers());
    EXPECT_TRUE(inTime) << "the attempt waited for the main worker";
    // Without this check the test could pass with no failure posted, if the store had not been
    // opened during the attempt.
    EXPECT_TRUE(posted.load()) << "the store was opened inside the attempt";
    // Then the machine takes the posted failures, in the login state still
    // (the store's announcement was posted after them).
    EXPECT_TRUE(pumpMainLoopUntil(
        [&] { return !loginWorkflow()->textsStarting("showLoginStatus failure SERVER_UNAVAILABLE: posted").empty(); },
        30s));
}

TEST_F(ApplicationLoginTest, BecomingForegroundInBrowseFindsNoRowAndStillReachesTheBrowseController)
{
    // Set before the event is sent, so that the controller's own line about the foreground passes
    // the channel's threshold and reaches the captured log.
    Zyr::ChannelContainer::GetChannel("BrowseWorkflowController")->SetThreshold(Zyr::Channel::DEBUG);
    nodes.setTotalDownloadSize(static_cast<std::int64_t>(kMiB));
    ASSERT_NO_FATAL_FAILURE(firstLoginAndSync());
    // The start-up also puts lines in the log. The loop below begins at this index, so it collects
    // just what the foreground event caused.
    const std::size_t from = log.lines().size();

    getApp()->processDidBecomeForeground();

    ASSERT_TRUE(pumpMainLoopUntil([&] { return !log.matching("App became foreground").empty(); }, 30s));
    std::vector<std::string> seen;
    const std::vector<CapturedCoreLine> lines = log.lines();
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (lines[i].message.find("AppEvents::BecameForeground") != std::string::npos
            || lines[i].message == "App became foreground") {
            seen.push_back(lines[i].message);
        }
    }
    // The order is part of the check: the machine reports the missing row for both of its states,
    // and the browse controller's line comes after them.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "WorkflowStateController_ has no available transition for event AppEvents::BecameForeground from state 3",
                        "WorkflowStateController_ has no available transition for event AppEvents::BecameForeground from state 0",
                        "App became foreground"}));
    EXPECT_EQ(log.matching("App became foreground").front().channel, "BrowseWorkflowController");
    EXPECT_TRUE(inBrowse());
}

// The link is followed to its two results, the path shown and the path saved. They arrive
// independently, so the test waits for both and then requires them to be equal.
TEST_F(ApplicationLoginTest, ASearchLinkForASyncedDocumentShowsAPathEndingInItAndSavesThePath)
{
    nodes.setTotalDownloadSize(static_cast<std::int64_t>(kMiB));
    ASSERT_NO_FATAL_FAILURE(firstLoginAndSync());
    std::mutex savedMutex;
    std::vector<std::string> saved;
    // The handler may run on another thread than the test, so the list is guarded by the mutex. It
    // also holds references to local variables, which obliges the test to unsubscribe before it
    // returns.
    EventBus::sharedInstance().subscribe(
        [&](const EventPtr& event) {
            // An event that is not of the expected type is recorded as "?" instead of being
            // dropped, so it shows up in the count and in the path comparison.
            const auto save = boost::dynamic_pointer_cast<AppEvents::SaveNavigatePath>(event);
            std::lock_guard<std::mutex> lock(savedMutex);
            saved.push_back(save ? runsPathText(save->getPath()) : std::string("?"));
        },
        kRunsSavedPathsId, typeid(AppEvents::SaveNavigatePath));
    // Returns a copy made under the lock, so the caller can look at it while the handler goes on
    // adding paths.
    const auto savedPaths = [&] {
        std::lock_guard<std::mutex> lock(savedMutex);
        return saved;
    };
    const auto browse = pathWorkflow();
    ASSERT_TRUE(browse);
    const std::string second = NodeID::makeChannelNodeID(corpus.documents[1])->toString();

    EXPECT_TRUE(getApp()->handleOpenUrl("velmordocs://search/VD-" + std::to_string(corpus.documents[1]) + "?page=2",
                                        "delegate"));

    const bool shown = pumpMainLoopUntil(
        [&] { return !browse->textsStarting("display").empty() && !savedPaths().empty(); }, 30s);
    // Placed ahead of the fatal check: a failed ASSERT_TRUE leaves the function at once, and the
    // subscription would stay behind with references to dead variables.
    EventBus::sharedInstance().unsubscribe(kRunsSavedPathsId);
    ASSERT_TRUE(shown);
    const std::vector<std::string> displayed = browse->textsStarting("display");
    ASSERT_EQ(displayed.size(), 1u);
    const std::string ending = "/" + second + " page 2";
    // Guards the subtraction in the next check. With a text shorter than the ending, the unsigned
    // difference would wrap to a huge position and compare would throw.
    ASSERT_GE(displayed[0].size(), ending.size());
    // Either the document stands alone in the path or it is the last of several. The slash at the
    // start of the ending keeps a longer identifier that merely ends in the same characters from
    // matching.
    EXPECT_TRUE(displayed[0] == "display " + second + " page 2"
                || displayed[0].compare(displayed[0].size() - ending.size(), ending.size(), ending) == 0)
        << displayed[0];
    const std::vector<std::string> paths = savedPaths();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ("display " + paths[0] + " page 2", displayed[0]) << "the path shown is the path saved";
    EXPECT_TRUE(inBrowse());
}

TEST_F(ApplicationLoginTest, AServerLinkAnsweredNoKeepsBrowseAndAnsweredYesLeavesForLogin)
{
    nodes.setTotalDownloadSize(static_cast<std::int64_t>(kMiB));
    ASSERT_NO_FATAL_FAILURE(firstLoginAndSync());
    const std::string leaving = "WorkflowStateController_ leaving state BrowseWorkflowController";
    // The answers are prepared in advance because the dialog is asked during handleOpenUrl. That
    // is also why the number of dialogs can be checked directly after each call.
    DialogTestResponder user({Dialogs::DialogResult::No});

    EXPECT_TRUE(getApp()->handleOpenUrl("kvq://other.example.org/velmor", "delegate"));
    ASSERT_EQ(user.dialogs().size(), 1u);
    // After a No nothing is expected to happen, so there is no event to wait for. Draining the
    // queues gives an unwanted logout the time to appear before the checks.
    drainNamedQueues(30s);
    EXPECT_EQ(machineStates()[0], 3);
    EXPECT_TRUE(log.matching(leaving).empty());
    EXPECT_TRUE(getApp()->isAuthenticated());

    user.answerNext(Dialogs::DialogResult::Yes);
    EXPECT_TRUE(getApp()->handleOpenUrl("kvq://other.example.org/velmor", "delegate"));
    ASSERT_EQ(user.dialogs().size(), 2u);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return machineStates()[0] == 2; }, 30s));
    const auto left = log.matching(leaving);
    ASSERT_EQ(left.size(), 1u);
    // Comparing the full message also pins the cause: the machine left the browse state through a
    // logout event and not through a login failure.
    EXPECT_EQ(left[0].message, leaving + " due to event: AppEvents::Logout");
    EXPECT_EQ(getApp()->getClientConfig()->getCurrentServerUrl(), "https://other.example.org/velmor");
}

// The index is compared before and after the interrupted run for two sets of documents: the first
// corpus must stay and the added one must be absent. A last run then shows that the interruption
// did not block later syncs.
TEST_F(ApplicationLoginTest, AServerStoppedMidSyncEndsTheSyncInBrowseWithTheIndexUnchanged)
{
    nodes.setTotalDownloadSize(static_cast<std::int64_t>(kMiB));
    ASSERT_NO_FATAL_FAILURE(firstLoginAndSync());
    const auto sync = boost::dynamic_pointer_cast<SyncControllerImpl>(getApp()->getSyncController());
    ASSERT_TRUE(sync);
    const auto store = getApp()->getDataStore();
    ASSERT_TRUE(store);
    const auto indexed = [&](std::int64_t id) {
        return static_cast<bool>(store->getNodeIndex()->getNodeFromIndex(*NodeID::makeChannelNodeID(id)));
    };
    for (const std::int64_t id : corpus.documents) {
        ASSERT_TRUE(indexed(id)) << id;
    }

    // New documents on the server; the run's first node reply is held (a
    // run applies each node it was answered, so only a stop before any
    // answer leaves the index as it was), then the server goes away.
    SyncCorpusOptions more = corpusOptions();
    // The added corpus has its own first id and library, apart from those of the first one. The
    // checks by id can therefore tell old documents from new ones in the shared index.
    more.documents = 6;
    more.firstId = 6501;
    more.libraryId = 902;
    more.seed = 7;
    const SyncCorpus added = loadSyncCorpus(more, device, nodes, libraries, files, acks);
    libraries.setSynced({corpus.libraryId});
    nodes.holdNodesAfter(0);
    // Read before the sync is requested, so the end of this run is sure to raise the count above
    // it.
    const std::size_t ended = syncRunsEnded();
    const std::size_t failed = failures().size();
    getApp()->getSyncController()->syncRequested(false);
    // The server may stop only once the run is waiting for a node. Stopped earlier, the run could
    // fail on its change list and the interrupted node fetch would go untested.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return nodes.heldNodeRequests() > 0; }, 60s));
    nodes.releaseHeld(false);
    server.stopListening();

    // The idle state alone would not do, since the controller is also idle before a run. The
    // higher count proves that a run has ended in between.
    ASSERT_TRUE(pumpMainLoopUntil(
        [&] { return syncRunsEnded() > ended && sync->getState() == SyncState::NotSyncing; }, 120s));
    drainNamedQueues(30s);
    EXPECT_EQ(sync->getState(), SyncState::NotSyncing);
    EXPECT_TRUE(inBrowse());
    EXPECT_EQ(failures().size(), failed);
    for (const std::int64_t id : corpus.documents) {
        EXPECT_TRUE(indexed(id)) << id;
    }
    for (const std::int64_t id : added.documents) {
        EXPECT_FALSE(indexed(id)) << id;
    }
    EXPECT_EQ(search(L"corpus6405"), std::vector<std::string>{NodeID::makeChannelNodeID(6405)->toString()});

    // Back up, the next run brings what the stopped one did not.
    server.resumeListening();
    nodes.setReachable(true);
    ASSERT_NO_FATAL_FAILURE(syncOnRequest());
    for (const std::int64_t id : added.documents) {
        EXPECT_TRUE(indexed(id)) << id;
    }
    EXPECT_TRUE(inBrowse());
}

// The order of the log lines is used as evidence for the nesting: if the login attempt were
// processed after the start, its lines would come behind those of the Launch event.
TEST_F(ApplicationLoginTest, StoredCredentialsLogInFromTheLoginEntryNestedInStart)
{
    Zyr::ChannelContainer::GetChannel("Application")->SetThreshold(Zyr::Channel::DEBUG);
    // This callback prepares the application before it starts. The stored credentials are replaced
    // by ones over an in-memory keychain first, so the automatic login is written there and not to
    // the device's keychain.
    ASSERT_NO_FATAL_FAILURE(startApplication(false, [&](ApplicationOSX& app) {
        app.setStoredCredentials(boost::make_shared<StoredCredentialsIOS>(boost::make_shared<InMemoryKeychain>()));
        storeAutomaticLogin(app, kEditorPassword);
    }));
    const std::size_t startedAt = log.lines().size();

    // Inside start(): the login entry's attempt is processed in the entry's
    // own call, before start() returns and the start-up feeds the launch
    // (which has no row in the login state).
    std::vector<std::string> order;
    const std::vector<CapturedCoreLine> lines = log.lines();
    // The log may already have grown since the start returned. Stopping at startedAt leaves out
    // lines written by the login as it continues.
    for (std::size_t i = 0; i < startedAt; ++i) {
        const std::string& text = lines[i].message;
        if (text.find("due to event: StateMachine::InitEvent") != std::string::npos
            || text.find("for event AppEvents::Launch") != std::string::npos
            || text.rfind("Automatically logging in to server", 0) == 0
            || text == "Refreshing security policy before processing first login") {
            order.push_back(text);
        }
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{
                  "WorkflowStateController_ entering state LoginWorkflowController due to event: StateMachine::InitEvent",
                  "Automatically logging in to server " + ServerAddress::make(server.url())->toString() + " as " + kEditor,
                  "Refreshing security policy before processing first login",
                  "WorkflowStateController_ has no available transition for event AppEvents::Launch from state 2",
                  "WorkflowStateController_ has no available transition for event AppEvents::Launch from state 0"}));
    // Neither a status nor a failure is shown at this point, just the login screen itself,
    // although the automatic attempt is already under way.
    EXPECT_EQ(loginWorkflow()->textsStarting("show"), std::vector<std::string>{"showLogin"});

    // And the attempt goes on to the browse state.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return inBrowse(); }, 60s));
    EXPECT_EQ(countReceived("POST /device/authorization/login"), 1u);
    EXPECT_TRUE(failures().empty());
}

namespace {

// A second server the user signs in to, with a small corpus of its own;
// its root is trusted only when the test switches to it.
struct OtherServer {
    // The body runs after all members below have been built, so the models are ready to take the
    // corpus. The equal size limits fix each document at 4096 bytes, or 3 * 4096 = 12288 bytes
    // together.
    OtherServer()
    {
        model.addUser(kEditor, kEditorPassword);
        SyncCorpusOptions options;
        options.documents = 3;
        options.minBytes = 4096;
        options.maxBytes = 4096;
        // Starts well apart from ids such as 6405 on the first server, so a document found after
        // the switch can be assigned to one server.
        options.firstId = 7101;
        options.libraryId = 971;
        options.parsedText = true;
        options.channelSpecificIds = true;
        corpus = loadSyncCorpus(options, device, nodes, libraries, files, acks);
        nodes.setTotalDownloadSize(static_cast<std::int64_t>(corpus.totalBytes));
    }

    // The order of these members matters. They are built from top to bottom and each model refers
    // to members above it; they are destroyed in reverse, so the server outlives its models and
    // the folder outlives the server.
    TempDir folder;
    LoopbackServer server{folder.path()};
    DeviceApiModel model{server};
    SecurityPolicyModel policies{server, model};
    ServerVersionModel versions{server};
    const SyncAckModel::Device device{kEditor, InstallID::sharedInstance().getDevicePart()};
    SyncAckModel acks{server, model};
    SyncListModel nodes{server, model, acks, device};
    SyncLibrariesModel libraries{server, model};
    FileDownloadModel files{server, model};
    SyncCorpus corpus;
};

} // namespace

// Four sign-ins follow each other: the first, a repeat on the same server, a refused one on
// another server and an accepted one there. The same list of files is checked after the last
// three, present twice and then gone.
TEST_F(ApplicationLoginTest, SigningOutAndInAgainKeepsTheDataAndASwitchWipesItOnlyOnceTheNewServerAccepts)
{
    nodes.setTotalDownloadSize(static_cast<std::int64_t>(corpus.totalBytes));
    ASSERT_NO_FATAL_FAILURE(firstLoginAndSync());
    // Holding this pointer keeps the first store object alive, so the last store cannot reuse its
    // address and the comparison near the end is meaningful.
    const auto firstStore = getApp()->getDataStore();
    ASSERT_TRUE(firstStore);
    const boost::filesystem::path storeFolder = DataPaths::getDataStorePath();
    // The paths are collected while the first store is open, because the application gives that
    // store up at logout and the files still have to be looked for afterwards.
    std::vector<boost::filesystem::path> dataFiles;
    for (const std::int64_t id : corpus.documents) {
        dataFiles.push_back(boost::dynamic_pointer_cast<DataStoreImpl>(firstStore)
                                ->getNodeDataFactory()
                                ->getDownloadedFilePath(*NodeID::makeChannelNodeID(id)));
        ASSERT_TRUE(boost::filesystem::exists(dataFiles.back())) << id;
    }
    // Counts the download requests from a given position in the request log. Called with 0 it
    // covers the whole test so far; called with a remembered size it covers one session.
    const auto fileRequests = [&](std::size_t from) {
        std::size_t count = 0;
        for (const std::string& line : received(from)) {
            count += line.rfind("GET " + std::string(FileDownloadModel::FilePrefix), 0) == 0 ? 1 : 0;
        }
        return count;
    };
    ASSERT_EQ(fileRequests(0), kCorpusDocuments);
    // The argument is the number of logout requests already seen, as the count covers the whole
    // test: signOut(0) waits for the first and signOut(1) for the second. A fatal check in a
    // lambda leaves just the lambda, so the callers wrap it in ASSERT_NO_FATAL_FAILURE.
    const auto signOut = [&](std::size_t logoutsBefore) {
        getApp()->logout();
        ASSERT_TRUE(pumpMainLoopUntil([&] { return machineStates()[0] == 2 && !getApp()->getDataStore(); }, 30s));
        ASSERT_TRUE(pumpMainLoopUntil(
            [&] { return countReceived("GET /device/authorization/logout") == logoutsBefore + 1; }, 30s));
        drainNamedQueues(30s);
    };

    // Out and in again as the same user, in the same process: the session
    // comes online, the store opens with what the first session brought, and
    // the next sync fetches none of it again.
    ASSERT_NO_FATAL_FAILURE(signOut(0));
    EXPECT_TRUE(boost::filesystem::exists(storeFolder));
    const std::size_t beforeSecond = server.requests().size();
    // Remembered before the login, because the new session starts a sync by itself and that run
    // may end before the test looks again.
    const std::size_t endedBefore = syncRunsEnded();
    ASSERT_NO_FATAL_FAILURE(login());
    // Being in the browse state is not enough, since a store can also be opened offline.
    // isOnline() makes sure that the server accepted this session.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return inBrowse() && session()->isOnline(); }, 60s));
    ASSERT_TRUE(pumpMainLoopUntil(
        [&] {
            const auto sync = getApp()->getSyncController();
            return syncRunsEnded() > endedBefore && sync && !sync->isSyncInProgress();
        },
        120s));
    ASSERT_NO_FATAL_FAILURE(syncOnRequest());
    EXPECT_EQ(countReceived("POST /device/authorization/login", beforeSecond), 1u);
    EXPECT_EQ(fileRequests(beforeSecond), 0u) << "no document is fetched twice";
    EXPECT_EQ(countReceived("GET " + std::string(SyncListModel::ChannelNodePath), beforeSecond), 0u);
    for (const boost::filesystem::path& file : dataFiles) {
        EXPECT_TRUE(boost::filesystem::exists(file)) << file;
    }
    EXPECT_EQ(search(L"corpus6405"), std::vector<std::string>{NodeID::makeChannelNodeID(6405)->toString()});
    EXPECT_TRUE(failures().empty());
    EXPECT_TRUE(storedCredentials());

    // Out, and in to another server: a refused attempt there leaves the
    // first server's data, credentials and current configuration alone;
    // the accepted one wipes them and the new server's store syncs.
    ASSERT_NO_FATAL_FAILURE(signOut(1));
    // Kept because the current configuration changes with the switch, while the later checks still
    // ask about the first server's credentials.
    const ServerConfigPtr firstConfig = serverConfig();
    ASSERT_TRUE(firstConfig);
    OtherServer other;
    // The other server has its own root, so without this its connections would fail before any
    // password is checked. The setting is shared by all requests and is put back at the end.
    RequestIOS2Delegate::setTestAnchorFile(other.server.anchorFile());
    const std::size_t failed = failures().size();
    ASSERT_TRUE(getApp()->login(kEditor, "not-the-password", ServerAddress::make(other.server.url())));
    ASSERT_TRUE(waitForFailures(failed + 1));
    drainNamedQueues(30s);
    // The kind of failure matters here: a connection error would also leave the first server's
    // data alone, but it would not show that a refusal does.
    EXPECT_EQ(failures().back().rfind(LoginStatus::LoginFailure::AUTHENTICATION_FAILED, 0), 0u) << failures().back();
    EXPECT_EQ(getApp()->getClientConfig()->getCurrentServerUrl(), ServerAddress::make(server.url())->toString());
    EXPECT_TRUE(getApp()->getStoredCredentials()->hasOfflineCredentials(firstConfig));
    for (const boost::filesystem::path& file : dataFiles) {
        EXPECT_TRUE(boost::filesystem::exists(file)) << file;
    }

    const std::size_t endedBeforeOther = syncRunsEnded();
    ASSERT_TRUE(getApp()->login(kEditor, kEditorPassword, ServerAddress::make(other.server.url())));
    ASSERT_TRUE(pumpMainLoopUntil([&] { return inBrowse() && session()->isOnline(); }, 60s));
    EXPECT_EQ(getApp()->getClientConfig()->getCurrentServerUrl(), ServerAddress::make(other.server.url())->toString());
    EXPECT_FALSE(getApp()->getStoredCredentials()->hasOfflineCredentials(firstConfig));
    EXPECT_TRUE(storedCredentials());
    for (const boost::filesystem::path& file : dataFiles) {
        EXPECT_FALSE(boost::filesystem::exists(file)) << file;
    }
    ASSERT_TRUE(pumpMainLoopUntil(
        [&] {
            const auto sync = getApp()->getSyncController();
            return syncRunsEnded() > endedBeforeOther && sync && !sync->isSyncInProgress();
        },
        120s));
    // The one additional failure is the refused password. The accepted login, the wipe and the
    // sync that follows must not report another.
    EXPECT_EQ(failures().size(), failed + 1);
    // The files were checked one by one above; this shows that the search index holds nothing of
    // the first server either.
    EXPECT_TRUE(search(L"corpus6405").empty());
    const auto store = boost::dynamic_pointer_cast<DataStoreImpl>(getApp()->getDataStore());
    ASSERT_TRUE(store);
    EXPECT_NE(store, firstStore);
    for (const std::int64_t id : other.corpus.documents) {
        EXPECT_TRUE(store->getNodeIndex()->getNodeFromIndex(*NodeID::makeChannelNodeID(id))) << id;
        EXPECT_TRUE(boost::filesystem::exists(store->getNodeDataFactory()->getDownloadedFilePath(*NodeID::makeChannelNodeID(id))))
            << id;
    }

    // Out again while the other server still runs.
    getApp()->logout();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return machineStates()[0] == 2 && !getApp()->getDataStore(); }, 30s));
    // Work that still talks to the other server has to finish before its root is replaced below
    // and the server itself is destroyed at the end of the test.
    drainNamedQueues(30s);
    RequestIOS2Delegate::setTestAnchorFile(server.anchorFile());
}
