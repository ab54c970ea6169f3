// The server session end to end: real logins over the platform's transport
// against the loopback device-API server, queued requests and pings deciding
// the online state, re-probes on a manual scheduler, safe-mode markers and
// troubleshooting uploads, with the configuration, keys and login state in
// the scratch data folder.

#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/ClientConfig.h"
#include "Keldar/Generated/ServerModel/UserDTO.h"
#include "Keldar/InstallID.h"
#include "Keldar/LocalisedString.h"
#include "Keldar/LoginState.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Security/KeyListImpl.h"
#include "Keldar/Security/tests/InMemoryStoredCredentials.h"
#include "Keldar/Server/ServerImpl.h"
#include "Keldar/Server/ServerStatus.h"
#include "Keldar/Server/tests/TestWebSocketManagerMaker.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/ServerPreferences.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/Workflow/LoginStatus.h"
#include "Keldar/tests/TestApplication.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/WebSocketClient.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/WebSocketManagerIOS.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/TransportTestSupport.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "Ostrum/Debug/LogFileManager.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/HasEventHandlers.h"
#include "Ostrum/Task/WorkQueue.h"
#include "Ostrum/Task/tests/ManualScheduler.h"
#include "Ostrum/Time.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Core/SettledSubscriptions.h"
#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/Loopback/LoopbackWebSocket.h"
#include "TestSupport/MainLoopHelpers.h"

#include <boost/filesystem/operations.hpp>
#include <boost/pointer_cast.hpp>
#include "Keldar/Data/Node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <set>

#include <sys/inotify.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;

// Registered with the model for alice and searched for in the captured log lines. The wrong
// password used further down is "not-" plus this string, so the same search finds that one too.
const std::string kSessionPassword = "Tide-Ledger-77";

// Reads in binary so that the bytes come back unchanged. A file that cannot be opened gives an
// empty string, so check that it exists where empty and absent must be told apart.
std::string readSessionTestFile(const boost::filesystem::path& path)
{
    std::ifstream in(path.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates missing parent folders and replaces earlier contents. The stream is a temporary that
// closes at the end of its statement, so the text has been handed to the file when this returns.
void writeSessionTestFile(const boost::filesystem::path& path, const std::string& text)
{
    boost::filesystem::create_directories(path.parent_path());
    std::ofstream(path.string(), std::ios::binary) << text;
}

// Directory iteration has no fixed order, hence the sort. The error-code overloads make a missing
// folder yield an empty list instead of an exception.
std::vector<boost::filesystem::path> sessionTestFilesIn(const boost::filesystem::path& folder)
{
    std::vector<boost::filesystem::path> files;
    boost::system::error_code error;
    for (boost::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        files.push_back(it->path());
    std::sort(files.begin(), files.end());
    return files;
}

// The server-status and log-upload events as the bus delivers them.
class SessionEvents : private HasEventHandlers {
public:
    // The three handlers capture this and may run while a test is reading, so the counters are
    // atomic and the upload list has a mutex. Subscribing by typeid gives each handler a single
    // event type.
    SessionEvents()
    {
        EventBus& bus = EventBus::sharedInstance();
        bus.subscribe([this](const EventPtr&) { ++cameOnline; }, nextHandlerId(), typeid(ServerStatus::CameOnline));
        bus.subscribe([this](const EventPtr&) { ++wentOffline; }, nextHandlerId(), typeid(ServerStatus::WentOffline));
        bus.subscribe(
            [this](const EventPtr& event) {
                // The handler is subscribed for this event type alone, so the cast result is used
                // directly. Each report is kept as a pair of files handled and files failed: four
                // files with two refusals become (4, 2).
                const auto finished = boost::dynamic_pointer_cast<AppEvents::FinishedUploadingLogFiles>(event);
                std::lock_guard<std::mutex> lock(mutex_);
                uploads_.emplace_back(finished->getFileCount(), finished->getFailCount());
            },
            nextHandlerId(), typeid(AppEvents::FinishedUploadingLogFiles));
    }
    // Wait for the bus first: a handler may still run.
    ~SessionEvents() { unsubscribeAndSettle(*this); }

    // Hands out a copy made under the lock, so a test can index or compare it while a handler
    // appends another report.
    std::vector<std::pair<int, int>> uploads() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return uploads_;
    }

    std::atomic<int> cameOnline{0};
    std::atomic<int> wentOffline{0};

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<int, int>> uploads_;
};

// The process's log-file manager for one upload: lists the files of its
// "pending" folder and moves uploaded ones to "uploaded"; log lines go on
// to the manager it replaced (the test's capture).
class FolderLogFileManager : public LogFileManager {
public:
    // Both folders must exist before the first upload: the listing reads one, and the rename into
    // the other fails if its folder is absent.
    FolderLogFileManager(boost::filesystem::path root, boost::shared_ptr<LogFileManager> next)
        : root_(std::move(root)), next_(std::move(next))
    {
        boost::filesystem::create_directories(pending());
        boost::filesystem::create_directories(uploaded());
    }
    boost::filesystem::path pending() const { return root_ / "pending"; }
    boost::filesystem::path uploaded() const { return root_ / "uploaded"; }

    // Forwarding keeps the test's capture complete while this manager is installed, so the check
    // for secrets also covers the upload's own lines. With no next manager the line is dropped.
    void log(const std::string& line) override
    {
        if (next_)
            next_->log(line);
    }
    void init(const boost::filesystem::path&) override {}
    void shutdown(bool) override {}
    // There is no current file to flush here, because log lines are passed on and not written.
    // What lies in the pending folder at the time of the call is the whole answer.
    std::vector<boost::filesystem::path> flushCurrentFileAndGetPendingUploads() override { return sessionTestFilesIn(pending()); }
    // Moving the file takes it out of the next listing, so it is not offered for upload twice. A
    // file whose upload failed gets no such call and stays pending.
    void onFileSucceededUpload(const boost::filesystem::path& file) override
    {
        boost::filesystem::rename(file, uploaded() / file.filename());
    }
    std::string onCrash() override { return {}; }
    void onBackground() override {}
    void onResumeFromBackground() override {}
    std::string getMostRecentLogLines() override { return {}; }

private:
    const boost::filesystem::path root_;
    const boost::shared_ptr<LogFileManager> next_;
};

// Base classes are built before members, so the loopback server already exists when the model, the
// configuration and the sockets below are initialised from it. A session is not made here: each
// test calls makeSession() once its own preparations are done.
class ServerSessionLoopbackTest : public ::testing::Test, public TransportTest {
protected:
    ServerSessionLoopbackTest()
    {
        // With these channels at debug level, expectNoSecretsLogged() examines their debug lines
        // as well, and the tests that match probe messages find them in the capture.
        for (const char* channel : {"Server", "AuthTokenController", "Request", "RequestIOS2", "KeyList"})
            Zyr::ChannelContainer::GetChannel(channel)->SetThreshold(Zyr::Channel::DEBUG);
        app.init();
        app.setStoredCredentials(stored);
        app.setKeyList(keyList);
        model.addUser("alice", kSessionPassword);
        // The policy goes into the configuration before any session is made from it. The outage
        // test saves its own policy over this one, also before makeSession().
        config->saveSecurityPolicy(policyWithWebSockets(true), "");
        clientConfig->setCurrentServerConfig(config);
        app.setClientConfig(clientConfig);
        // The session's store runs no syncs: their pings and requests would
        // mix with the session's own.
        DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
        // An empty maker means the store gets no sync controller. The makers are shared by the
        // whole process, so the destructor has to put the defaults back for later tests.
        makers.syncController = {};
        DataStoreImpl::setMakers(makers);
    }

    // The order matters: running work ends, then the store and the session shut down, then the
    // queues are drained while the recorders and the log capture are still alive. Members are
    // destroyed only after this body has finished.
    ~ServerSessionLoopbackTest() override
    {
        DataStoreImpl::setMakers(DataStoreImpl::defaultMakers());
        // Null when a test failed or ended before calling makeSession().
        if (session) {
            // A ping or login still running would report to the session
            // and raise events after the recorders are gone.
            pumpMainLoopUntil([this] {
                // A probe that is still set means a ping in flight. Both conditions are needed,
                // since the answer to a ping can itself start a login.
                return !session->getMiddlewareTokenController()->isLoggingIn() && !session->getConnectionProbe();
            });
            // The store first, as a logout ends it: a store left running
            // stays connected to the node signal, holding its session, until
            // the process ends, and is then destroyed after the statics its
            // index uses.
            session->shutdownDatastore();
            session->shutdown();
        }
        // Work queued by the shutdown above may still refer to the fixture's members, so it has to
        // run before they go.
        drainNamedQueues();
        // The outage test installs a maker that captures its fixture. Clearing it here keeps a
        // later test from calling into a destroyed object.
        setWebSocketManagerMaker({});
        // Each store that is still alive holds a slot on this signal, so zero slots shows that the
        // shutdown released them. A leak is then reported in the test that caused it and not in a
        // later one.
        EXPECT_EQ(Node::nodeWasViewed.num_slots(), 0u) << "a session's store outlived its test";
    }

    // Builds the policy from JSON text. For true the pieces join to {"ServerPolicy": true,
    // "allowCachedCredentials": true, "allowWebsockets": true}; for false only the last value
    // differs.
    static SecurityPolicyPtr policyWithWebSockets(bool allow)
    {
        return SecurityPolicy::make(JsonWrapper::make(std::string(R"({"ServerPolicy": true, "allowCachedCredentials": true, )")
                                                      + R"("allowWebsockets": )" + (allow ? "true" : "false") + "}"));
    }

    // Kept apart from the constructor because a new session reads its surroundings: marker files,
    // policy and login reply have to be in place first. It also hands the session the manual
    // scheduler, so delayed work runs when a test advances the time.
    ServerImplPtr makeSession()
    {
        session = ServerImpl::make(config, scheduler);
        app.setServer(session);
        return session;
    }

    // Needs a session, so call makeSession() first.
    AuthTokenControllerPtr controller() const { return session->getMiddlewareTokenController(); }

    // Logs in and waits until the session has reported the outcome.
    void login(const std::string& password = kSessionPassword)
    {
        // The wait below looks for growth and not for a fixed number, so login() can be called
        // again in one test: with one outcome already recorded, it waits for the second.
        const std::size_t before = loginEvents().size();
        controller()->getToken()->setCredentials(Credentials("alice", password));
        controller()->tryValidateOnline();
        // A fatal assertion in a helper returns from the helper alone. The calling test goes on,
        // and its own checks then run without a completed login.
        ASSERT_TRUE(pumpMainLoopUntil([&] { return loginEvents().size() > before; }, 30s));
        // The outcome is raised before the controller has finished, so the event alone is not
        // enough: the token is read after both conditions hold.
        ASSERT_TRUE(pumpMainLoopUntil([&] { return !controller()->isLoggingIn(); }, 30s));
        // A refused login leaves no session id. An empty string must stay out of the set, because
        // find("") returns 0 for each line and the search for secrets would then report them all.
        const std::string sessionId = controller()->getToken()->getSessionID();
        if (!sessionId.empty())
            sessionIds.insert(sessionId);
    }

    // Picks both kinds of outcome out of the processed events, in their recorded order. Counting
    // them together lets a test show that a login reported one outcome and not a failure and a
    // success.
    std::vector<EventPtr> loginEvents() const
    {
        std::vector<EventPtr> found;
        for (const EventPtr& event : app.processedEvents())
            if (boost::dynamic_pointer_cast<LoginStatus::LoginFailure>(event)
                || boost::dynamic_pointer_cast<LoginStatus::LoginSuccess>(event))
                found.push_back(event);
        return found;
    }
    // Narrows loginEvents() to the failures, keeping their order, so that status and message can
    // be checked.
    std::vector<boost::shared_ptr<LoginStatus::LoginFailure>> loginFailures() const
    {
        std::vector<boost::shared_ptr<LoginStatus::LoginFailure>> failures;
        for (const EventPtr& event : loginEvents())
            if (auto failure = boost::dynamic_pointer_cast<LoginStatus::LoginFailure>(event))
                failures.push_back(failure);
        return failures;
    }

    // Counts what reached the server. A ping sent while the server is not listening therefore does
    // not appear here.
    std::size_t pings() const { return requestsTo("GET", DeviceApiModel::PingPath).size(); }
    std::size_t logins() const { return requestsTo("POST", DeviceApiModel::LoginPath).size(); }

    // A request through the session's queue: its status once closed.
    int queued(const std::string& path)
    {
        // The record has to watch the request before it is queued, or a quick close could be
        // missed. The wait is an EXPECT because an ASSERT cannot be used in a function that
        // returns a value. A request that got no HTTP answer returns 0, as the outage tests
        // expect.
        const RequestPtr request = session->getRequestFactory()->makeRequest(path);
        CloseRecord record;
        record.watch(request);
        request->enqueue(RequestPriority::Normal);
        EXPECT_TRUE(waitForClose(record));
        return request->getHttpResponseCode();
    }

    // Waits until the bus and the queues have delivered what was raised.
    void settle() { EXPECT_TRUE(drainNamedQueues()); }

    // Neither a session id nor the password nor the device key in any line.
    void expectNoSecretsLogged()
    {
        // Work still queued could write further lines, so it runs before the capture is read.
        settle();
        // The key depends on the user and on this installation's device part, so it is asked of
        // the model instead of being written here as a constant.
        const std::string deviceKey = model.deviceKeyFor("alice", InstallID::sharedInstance().getDevicePart());
        for (const CapturedCoreLine& line : log.lines()) {
            EXPECT_EQ(line.line.find(kSessionPassword), std::string::npos) << line.line;
            EXPECT_EQ(line.line.find(deviceKey), std::string::npos) << line.line;
            for (const std::string& id : sessionIds)
                EXPECT_EQ(line.line.find(id), std::string::npos) << line.line;
        }
    }

    static boost::filesystem::path configFile(const std::string& name) { return DataPaths::getConfigPath() / name; }

    // Members are destroyed in reverse order. The capture stands first and so outlives the
    // session, the recorders and the sockets, and still receives what they log on their way out.
    CoreLogCapture log;
    TestApplication& app = TestApplication::instance();
    DeviceApiModel model{server};
    // wakeUps() lists the delays asked for so far, in order, and advance() moves the time. This
    // lets the tests check delays of many seconds without waiting for them.
    ManualScheduler scheduler;
    SessionEvents events;
    boost::shared_ptr<InMemoryStoredCredentials> stored = boost::make_shared<InMemoryStoredCredentials>();
    boost::shared_ptr<KeyListImpl> keyList = boost::make_shared<KeyListImpl>();
    boost::shared_ptr<FakeClientConfig> clientConfig = boost::make_shared<FakeClientConfig>();
    ServerConfigPtr config = ServerConfig::make(ServerAddress::make(server.url()));
    // The push channel, and the scheduler of a socket's reconnects.
    LoopbackWebSocket sockets{server, model};
    ManualScheduler socketScheduler;
    // Empty until makeSession(); the destructor relies on this to know whether there is anything
    // to shut down.
    ServerImplPtr session;
    // A set, since a test can log in more than once and each id it has collected must stay out of
    // the log.
    std::set<std::string> sessionIds;
};

TEST_F(ServerSessionLoopbackTest, AQueuedRequestCarriesTheSessionAndIts200OnlyRefreshesTheLastOnlineTime)
{
    makeSession();
    login();
    // The event arrives through the bus, later than the login outcome, so it is waited for and not
    // read at once.
    ASSERT_TRUE(waitUntil([&] { return events.cameOnline.load() == 1; }));
    EXPECT_TRUE(session->isOnline());
    const std::string sessionId = controller()->getToken()->getSessionID();
    ASSERT_FALSE(sessionId.empty());
    const boost::filesystem::path loginStateFile = LoginState::getPath(config->getUrlHash());
    // The login's own close refreshes the time as well, after the login has
    // reported: it lands first, and the clock passes it, so only the queued
    // request's 200 can move it on.
    settle();
    const std::int64_t before = config->getLoginState()->getLastOnline();
    ASSERT_TRUE(waitUntil([&] { return Time::toInt64Millis(Time::currentUTCTime()) > before; }));

    EXPECT_EQ(queued(DeviceApiModel::LibrariesPath), 200);
    // The session hears the close after the test's record of it (its slot
    // is connected at enqueue), on the main worker queue.
    settle();

    const auto gets = requestsTo("GET", DeviceApiModel::LibrariesPath);
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].header("Cookie").value_or(""), "JSESSIONID=" + sessionId);
    EXPECT_GT(config->getLoginState()->getLastOnline(), before);
    ASSERT_TRUE(boost::filesystem::exists(loginStateFile));
    // load() reads the saved state afresh, so equality shows that the new time reached the disk
    // and not just the object in memory.
    EXPECT_EQ(LoginState::load(config)->getLastOnline(), config->getLoginState()->getLastOnline());
    settle();
    // The session was online already, so another 200 must not raise a second event: the count
    // stays at the login's one.
    EXPECT_EQ(events.cameOnline.load(), 1);
    EXPECT_EQ(events.wentOffline.load(), 0);
    EXPECT_TRUE(session->isOnline());
    expectNoSecretsLogged();
}

// Answers whose closes wait on the main worker queue together (as in a sync,
// where they come faster than the queue runs them) write the login state
// once, with the last answer's time; the time in memory moves at once.
TEST_F(ServerSessionLoopbackTest, AnswersClosingTogetherSaveTheLastOnlineTimeOnceWithTheLatest)
{
    makeSession();
    login();
    // One real request with a 200 is obtained here and then passed to the session ten times below.
    // That leaves the loop free of network timing.
    const RequestPtr request = session->getRequestFactory()->makeRequest(DeviceApiModel::LibrariesPath);
    CloseRecord record;
    record.watch(request);
    request->enqueue(RequestPriority::Normal);
    ASSERT_TRUE(waitForClose(record));
    ASSERT_EQ(request->getHttpResponseCode(), 200);
    settle();
    const boost::filesystem::path loginStateFile = LoginState::getPath(config->getUrlHash());
    const std::int64_t before = config->getLoginState()->getLastOnline();
    ASSERT_TRUE(waitUntil([&] { return Time::toInt64Millis(Time::currentUTCTime()) > before; }));

    // Non-blocking, so that the read loop below ends once the waiting events are used up instead
    // of hanging.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The folder is watched and not the file, because a save that renames a new file into place
    // would replace a watched one. One flag reports such a rename, the other a file written
    // directly.
    ASSERT_GE(::inotify_add_watch(watch, loginStateFile.parent_path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    std::atomic<std::int64_t> inMemory{0};
    // All ten calls run inside one task on the main worker queue. A save queued there cannot start
    // between them, which reproduces answers that pile up behind a busy queue.
    WorkQueue::sharedInstance().perform(
        [&] {
            for (int i = 0; i < 10; ++i) {
                session->determineOnlineStatus(request);
            }
            // Read inside the same task, before a queued save can have run: the time in memory
            // must have moved without waiting for the disk.
            inMemory = config->getLoginState()->getLastOnline();
        },
        DispatchType::MainWorkerThread);
    // The task captures locals by reference, so it must be finished before they are used or leave
    // scope. The queued save has to land before the events are counted.
    settle();

    std::size_t saves = 0;
    // The bytes are read as inotify_event records, so the buffer needs that type's alignment.
    alignas(inotify_event) char buffer[16 * 1024];
    for (ssize_t length; (length = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // An event without a name has length 0 and is skipped. Names other than the login
            // state's do not count, so a temporary file written before a rename would not be taken
            // for a second save.
            if (event->len > 0 && loginStateFile.filename() == event->name) {
                ++saves;
            }
            // Records vary in length: a fixed header, then the padded name. With a 16-byte header
            // and a name padded to 16 bytes, the next record starts 32 bytes further on.
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    EXPECT_EQ(saves, 1u);
    EXPECT_GT(inMemory.load(), before);
    EXPECT_EQ(config->getLoginState()->getLastOnline(), inMemory.load());
    EXPECT_EQ(LoginState::load(config)->getLastOnline(), inMemory.load());
}

TEST_F(ServerSessionLoopbackTest, TheStatusOfAnOrdinaryRequestDecidesBetweenLoginAndPing)
{
    makeSession();
    login();

    // 302: the token controller logs in again.
    model.scriptLibrariesStatuses({302});
    EXPECT_EQ(queued(DeviceApiModel::LibrariesPath), 302);
    // The request count reaches 2 as soon as the server has the second login, which is before its
    // reply has been handled. The second condition waits for that too.
    EXPECT_TRUE(pumpMainLoopUntil([&] { return logins() == 2 && !controller()->isLoggingIn(); }, 30s));
    EXPECT_EQ(pings(), 0u);

    // 401 or 403: a ping, which the live session answers.
    for (int status : {401, 403}) {
        // Taken anew for each status, since the counts add up: the 401 moves it from 0 to 1, the
        // 403 from 1 to 2.
        const std::size_t pingsBefore = pings();
        model.scriptLibrariesStatuses({status});
        EXPECT_EQ(queued(DeviceApiModel::LibrariesPath), status);
        EXPECT_TRUE(pumpMainLoopUntil([&] { return pings() == pingsBefore + 1 && !session->getConnectionProbe(); }))
            << status;
        EXPECT_EQ(logins(), 2u) << status;
    }

    // 401 to the ping: a login.
    model.scriptLibrariesStatuses({401});
    // The first 401 leads to a ping as above. Refusing the ping as well shows that the session
    // itself is gone, so the login count goes from 2 to 3.
    model.scriptPingStatuses({401});
    EXPECT_EQ(queued(DeviceApiModel::LibrariesPath), 401);
    EXPECT_TRUE(pumpMainLoopUntil([&] { return logins() == 3 && !controller()->isLoggingIn(); }, 30s));
    // This login was started by the session and not by login(), so its id has to be added by hand
    // for the log check at the end.
    sessionIds.insert(controller()->getToken()->getSessionID());

    // The login's own answers change nothing.
    const std::size_t pingsBefore = pings();
    // These are GETs to the login path, while logins() counts POSTs, so they do not raise that
    // count themselves. Outside this path a 302 would cause a login and a 401 a ping.
    for (int status : {200, 302, 401}) {
        server.reply("GET", DeviceApiModel::LoginPath, Reply::text(status, ""));
        EXPECT_EQ(queued(DeviceApiModel::LoginPath), status);
    }
    // A ping or login wrongly started would begin from queued work, so that work runs before the
    // counts are compared.
    settle();
    EXPECT_EQ(pings(), pingsBefore);
    EXPECT_EQ(logins(), 3u);
    EXPECT_TRUE(session->isOnline());
    EXPECT_EQ(events.cameOnline.load(), 1);
    EXPECT_EQ(events.wentOffline.load(), 0);
    expectNoSecretsLogged();
}

// The parameter says whether the policy allows web sockets. Both runs must show the same pings,
// delays and events, so the socket cannot be what brings the session back.
class ServerSessionOutageTest : public ServerSessionLoopbackTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ServerSessionOutageTest, AStoppedServerIsPingedWithGrowingDelaysUntilItAnswersAgain)
{
    const bool webSockets = GetParam();
    config->saveSecurityPolicy(policyWithWebSockets(webSockets), "");
    // The platform's socket, its reconnects on a scheduler of their own so
    // the re-probe delays below stay the session's alone.
    setWebSocketManagerMaker([this](const ServerPtr& owner, const std::string& url) {
        return boost::make_shared<WebSocketManagerIOS>(owner, url, socketScheduler,
                                                       WebSocketClient::DefaultHandshakeTimeout);
    });
    // No data store, so no wipe check shares the scheduler with the pings.
    model.setLoginDetail("databaseId", std::nullopt);
    makeSession();
    login();
    ASSERT_TRUE(waitUntil([&] { return events.cameOnline.load() == 1; }));
    const std::string sessionId = controller()->getToken()->getSessionID();
    if (webSockets) {
        ASSERT_TRUE(waitUntil([&] { return sockets.openSessions() == 1 && session->getWebSocketManager()->isConnected(); },
                              30s));
    }

    // Going down, the server drops its sockets too.
    server.stopListening();
    // Ending the listening does not by itself close sockets that are already open, so they are
    // closed separately.
    sockets.closeAll();
    if (webSockets) {
        ASSERT_TRUE(waitUntil([&] { return sockets.openSessions() == 0 && !session->getWebSocketManager()->isConnected(); },
                              30s));
        // Its reconnect waits on the socket's scheduler.
        ASSERT_TRUE(waitUntil([&] { return !socketScheduler.wakeUps().empty(); }));
        // The socket's delay is checked on its own scheduler. Had it shared the session's, this 30
        // would stand among the ping delays and upset the list below.
        EXPECT_EQ(socketScheduler.wakeUps().back(), std::chrono::seconds(30));
    }
    // No connection means no HTTP status, hence 0. This failed request is what starts the chain of
    // pings.
    EXPECT_EQ(queued(DeviceApiModel::LibrariesPath), 0);
    ASSERT_TRUE(waitUntil([&] { return events.wentOffline.load() == 1; }, 30s));
    EXPECT_FALSE(session->isOnline());

    // Each failed ping schedules the next one second later than the last,
    // up to 15 seconds.
    const std::vector<int> expected = {3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15};
    // The first two failures both ask for 3 seconds, the third for 4, and so on to the fourteenth
    // with 15; the fifteenth stays at 15, which shows the limit.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The failed ping must be gone as well as the delay recorded. Advancing while it was still
        // in flight would let the next probe share it instead of sending a new one.
        ASSERT_TRUE(waitUntil([&] { return scheduler.wakeUps().size() == i + 1 && !session->getConnectionProbe(); },
                              30s))
            << i;
        EXPECT_EQ(scheduler.wakeUps()[i], std::chrono::seconds(expected[i])) << "wake-up " << i + 1;
        // The last wake-up is left waiting on purpose: the recovery below uses it.
        if (i + 1 < expected.size())
            scheduler.advance(scheduler.wakeUps()[i]);
    }
    settle();
    // Fifteen failed pings raise no further event, because the session was offline already.
    EXPECT_EQ(events.wentOffline.load(), 1);
    EXPECT_EQ(events.cameOnline.load(), 1);

    // Back on the same port: the next ping's 200 brings the session online.
    server.resumeListening();
    const std::size_t pingsBefore = pings();
    // The last delay was 15 seconds, so advancing by that much fires exactly the wake-up left over
    // from the loop.
    scheduler.advance(scheduler.wakeUps().back());
    ASSERT_TRUE(waitUntil([&] { return events.cameOnline.load() == 2; }, 30s));
    EXPECT_EQ(pings(), pingsBefore + 1);
    EXPECT_TRUE(session->isOnline());
    // The cookie is still that of the first login: an outage does not end the session, and no new
    // login was needed.
    EXPECT_EQ(requestsTo("GET", DeviceApiModel::PingPath).back().header("Cookie").value_or(""),
              "JSESSIONID=" + sessionId);

    const std::size_t librariesBefore = requestsTo("GET", DeviceApiModel::LibrariesPath).size();
    EXPECT_EQ(queued(DeviceApiModel::LibrariesPath), 200);
    EXPECT_EQ(requestsTo("GET", DeviceApiModel::LibrariesPath).size(), librariesBefore + 1);

    // Coming online opened the socket again, with the session's cookie.
    if (webSockets) {
        ASSERT_TRUE(waitUntil([&] { return sockets.openSessions() == 1 && session->getWebSocketManager()->isConnected(); },
                              30s));
        // The reconnect still pending from the outage finds it open.
        socketScheduler.advance(30s);
    }
    settle();
    // Still one open socket with web sockets allowed: the late reconnect must not have added a
    // second.
    EXPECT_EQ(sockets.openSessions(), webSockets ? 1 : 0);
    const auto upgrades = sockets.upgrades();
    // Two upgrades, one after the login and one after the outage. With web sockets forbidden there
    // are none.
    ASSERT_EQ(upgrades.size(), webSockets ? 2u : 0u);
    for (const RecordedRequest& upgrade : upgrades)
        EXPECT_EQ(upgrade.header("Cookie").value_or(""), "JSESSIONID=" + sessionId);
    // Each request that reached the socket path was a recorded upgrade, so no other attempt went
    // unnoticed.
    EXPECT_EQ(requestsTo("GET", LoopbackWebSocket::Path).size(), upgrades.size());
    EXPECT_EQ(sockets.acceptedSessions(), webSockets ? 2 : 0);
    EXPECT_EQ(events.cameOnline.load(), 2);
    EXPECT_EQ(events.wentOffline.load(), 1);
    expectNoSecretsLogged();
}

// Runs the test twice, with false and with true.
INSTANTIATE_TEST_SUITE_P(WebSockets, ServerSessionOutageTest, ::testing::Bool());

TEST_F(ServerSessionLoopbackTest, WithoutAnUnexpiredSessionAFailedPingGoesOfflineAndSchedulesNothing)
{
    // No data store, so no wipe check shares the scheduler with the pings.
    model.setLoginDetail("databaseId", std::nullopt);
    makeSession();
    login();
    ASSERT_TRUE(waitUntil([&] { return events.cameOnline.load() == 1; }));
    // Invalidated while the server still answers, so that the failure below meets a controller
    // without a valid session. In the outage test the same failure schedules a retry.
    controller()->invalidate();

    server.stopListening();
    EXPECT_EQ(queued(DeviceApiModel::LibrariesPath), 0);
    ASSERT_TRUE(waitUntil([&] { return events.wentOffline.load() == 1 && !session->getConnectionProbe(); }, 30s));
    settle();
    // Checked after settling, because a retry would be scheduled by queued work.
    EXPECT_TRUE(scheduler.wakeUps().empty());
    EXPECT_FALSE(session->isOnline());

    // A ping answered without a session brings nobody online.
    server.resumeListening();
    // Makes the ping succeed without a cookie. Otherwise the session could stay offline merely
    // because the ping was refused, and the check would prove nothing.
    model.setPingAnswersWithoutSession(true);
    const std::size_t pingsBefore = pings();
    ASSERT_TRUE(session->probeIsOnline());
    ASSERT_TRUE(waitUntil([&] { return pings() == pingsBefore + 1 && !session->getConnectionProbe(); }, 30s));
    settle();
    EXPECT_FALSE(requestsTo("GET", DeviceApiModel::PingPath).back().hasHeader("Cookie"));
    EXPECT_FALSE(session->isOnline());
    // The one event is from the login at the start.
    EXPECT_EQ(events.cameOnline.load(), 1);
    EXPECT_TRUE(scheduler.wakeUps().empty());
}

TEST_F(ServerSessionLoopbackTest, WhileAPingIsInFlightFurtherProbesShareIt)
{
    makeSession();
    login();
    AnswerGate gate;
    RouteOptions held;
    // The server holds its answer here until the gate opens, so the ping is certain to be in
    // flight while the test probes again. The route replaces the model's own for this path.
    held.beforeBody = [&gate](const RecordedRequest&) { gate.wait(); };
    server.route("GET", DeviceApiModel::PingPath, [](const RecordedRequest&) { return Reply::text(200, ""); }, held);

    const RequestPtr first = session->probeIsOnline();
    ASSERT_TRUE(first);
    ASSERT_TRUE(gate.waitForArrival());
    // The same request object comes back, not a second one. The log shows both calls, with
    // attempts 0 and then 1, though the server receives a single ping.
    EXPECT_EQ(session->probeIsOnline(), first);
    EXPECT_EQ(session->getConnectionProbe(), first);
    EXPECT_EQ(log.matching("probeIsOnline attempts =  0").size(), 1u);
    EXPECT_EQ(log.matching("probeIsOnline attempts =  1").size(), 1u);

    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !session->getConnectionProbe(); }, 30s));
    settle();
    EXPECT_EQ(pings(), 1u);
    EXPECT_TRUE(session->isOnline());
    expectNoSecretsLogged();
}

TEST_F(ServerSessionLoopbackTest, APingThatEndsAfterTheSessionWasShutDownChangesNothing)
{
    makeSession();
    login();
    ASSERT_TRUE(waitUntil([&] { return events.cameOnline.load() == 1; }));
    AnswerGate gate;
    RouteOptions held;
    held.beforeBody = [&gate](const RecordedRequest&) { gate.wait(); };
    // A 401 to a ping normally causes a login, so an answer that was wrongly handled after the
    // shutdown would show in the login count.
    server.route("GET", DeviceApiModel::PingPath, [](const RecordedRequest&) { return Reply::text(401, ""); }, held);

    ASSERT_TRUE(session->probeIsOnline());
    ASSERT_TRUE(gate.waitForArrival());
    // Happens once the ping has reached the server and before it is answered. The fixture's
    // destructor calls shutdown() again, so the session has to accept a second call.
    session->shutdown();
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !session->getConnectionProbe(); }, 30s));
    settle();
    EXPECT_EQ(logins(), 1u);
    EXPECT_EQ(events.cameOnline.load(), 1);
    EXPECT_EQ(events.wentOffline.load(), 0);
}

TEST_F(ServerSessionLoopbackTest, BothMarkersKeepANewSessionInSafeModeUntilItIsSwitchedOff)
{
    // Both files have to be there before the session is made, since it decides on safe mode at its
    // start. The flag without the other file does not switch it on, as a later test shows.
    writeSessionTestFile(configFile(Server::SAFE_MODE_FLAG), "");
    writeSessionTestFile(configFile("wasSyncing.txt"), "");
    makeSession();
    EXPECT_TRUE(session->isInSafeMode());
    // Safe mode overrides the answer of the session and leaves the setting in the configuration as
    // it was, so switching it off brings the setting back.
    EXPECT_FALSE(session->isScheduledSyncEnabled());
    EXPECT_TRUE(config->isScheduledSyncEnabled());

    login();
    EXPECT_FALSE(session->isOnline());
    ASSERT_TRUE(waitUntil([&] { return events.wentOffline.load() == 1; }));

    // A 200 of the server, as the dispatch sees it.
    const RequestPtr request = session->getRequestFactory()->makeRequest(DeviceApiModel::LibrariesPath);
    // This request is started directly and not through the queue, so the test puts the session's
    // token on it itself.
    controller()->getToken()->applyTo(*request);
    CloseRecord record;
    record.watch(request);
    request->doStart();
    ASSERT_TRUE(waitForClose(record));
    ASSERT_EQ(request->getHttpResponseCode(), 200);
    // Called by hand because the session did not queue this request. In safe mode even a 200 is
    // reported as offline, which takes the count from 1 to 2.
    session->determineOnlineStatus(request);
    EXPECT_FALSE(session->isOnline());
    EXPECT_TRUE(waitUntil([&] { return events.wentOffline.load() == 2; }));

    const std::size_t pingsBefore = pings();
    // In safe mode the probe returns null and sends nothing.
    EXPECT_FALSE(session->probeIsOnline());
    EXPECT_EQ(log.matching("Not connection probing the server because we are currently in safe mode.").size(), 1u);
    EXPECT_EQ(pings(), pingsBefore);

    session->setSafeMode(false);
    // Switching off removes the flag and leaves the other marker, which belongs to the sync and
    // not to this switch.
    EXPECT_FALSE(boost::filesystem::exists(configFile(Server::SAFE_MODE_FLAG)));
    EXPECT_TRUE(boost::filesystem::exists(configFile("wasSyncing.txt")));
    EXPECT_TRUE(waitUntil([&] { return events.cameOnline.load() == 1; }));
    EXPECT_FALSE(session->isInSafeMode());
    EXPECT_TRUE(session->isScheduledSyncEnabled());
    expectNoSecretsLogged();
}

TEST_F(ServerSessionLoopbackTest, SafeModeOverAnOnlineSessionHidesTheStateWithoutClearingIt)
{
    makeSession();
    login();
    ASSERT_TRUE(session->isOnline());
    session->setSafeMode(true);
    EXPECT_FALSE(session->isOnline());
    EXPECT_FALSE(session->isScheduledSyncEnabled());
    session->setSafeMode(false);
    EXPECT_TRUE(session->isOnline());
    settle();
    // No ping was sent, so the online state after switching off comes from what the session
    // remembered and not from asking the server again.
    EXPECT_EQ(pings(), 0u);
    EXPECT_EQ(events.wentOffline.load(), 1);
    // Once for the login and once for leaving safe mode; the single offline event comes from
    // entering it.
    EXPECT_EQ(events.cameOnline.load(), 2);
}

TEST_F(ServerSessionLoopbackTest, TheSafeModeMarkerAloneIsLeftAloneAndSwitchingOnEmptiesIt)
{
    // The text makes a change visible: a session that rewrote or removed the marker at its start
    // would lose it. Switching safe mode on afterwards must cut the file to 0 bytes.
    writeSessionTestFile(configFile(Server::SAFE_MODE_FLAG), "left by an earlier run");
    makeSession();
    EXPECT_FALSE(session->isInSafeMode());
    EXPECT_EQ(readSessionTestFile(configFile(Server::SAFE_MODE_FLAG)), "left by an earlier run");

    session->setSafeMode(true);
    EXPECT_TRUE(session->isInSafeMode());
    ASSERT_TRUE(boost::filesystem::exists(configFile(Server::SAFE_MODE_FLAG)));
    EXPECT_EQ(boost::filesystem::file_size(configFile(Server::SAFE_MODE_FLAG)), 0u);
    EXPECT_TRUE(waitUntil([&] { return events.wentOffline.load() == 1; }));
}

TEST_F(ServerSessionLoopbackTest, ALoginReplyWithoutTenantAndDatabaseStoresWhatItHasAndReportsInitFailed)
{
    model.setLoginDetail("serverName", "Harbour Records");
    model.setLoginDetail("tenantName", std::nullopt);
    model.setLoginDetail("databaseId", std::nullopt);
    // A value from before the login. The reply has no tenant, so the old name must be cleared and
    // not kept.
    config->setTenantName("stale tenant");
    makeSession();
    login();

    // Loaded afresh from disk, so the checks see what the login saved and not the configuration
    // object the session works with.
    const ClientConfigPtr onDisk = ClientConfig::load();
    ASSERT_TRUE(onDisk);
    const ServerConfigPtr saved = onDisk->getServerConfig(server.url());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->getName(), "Harbour Records");
    EXPECT_EQ(session->getName(), "Harbour Records");
    EXPECT_TRUE(session->getTenantName().empty());
    const auto user = app.getServerPreferences()->getCurrentUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->getUsername(), "alice");

    settle();
    const auto failures = loginFailures();
    ASSERT_EQ(failures.size(), 1u);
    // The server accepted the password, but without a database id the session cannot be set up.
    // The login is therefore reported as failed while the session still counts as online.
    EXPECT_EQ(failures[0]->getLoginStatus(), LoginStatus::LoginFailure::INIT_FAILED);
    EXPECT_EQ(failures[0]->getMessage(), LocalisedString::INIT_FAILED());
    EXPECT_EQ(loginEvents().size(), 1u);
    EXPECT_TRUE(session->isOnline());
    expectNoSecretsLogged();
}

TEST_F(ServerSessionLoopbackTest, AWrongPasswordReportsTheControllersReasonAndTouchesNothing)
{
    config->setTenantName("Harbour");
    // Saved first so that there is an entry on disk to compare with.
    config->save();
    // What the session would write from a login reply.
    const auto details = [this] {
        // Reads the file on each call, so the two calls compare the disk before and after the
        // login. A missing entry gives an empty list, and the assertion below keeps two empty
        // lists from passing as equal.
        const ServerConfigPtr saved = ClientConfig::load()->getServerConfig(server.url());
        return saved ? std::vector<std::string>{saved->getName(), saved->getUserDisplayName(), saved->getTenantName(),
                                                saved->getServerLoginName(), saved->getDatabaseID()}
                     : std::vector<std::string>();
    };
    const std::vector<std::string> before = details();
    ASSERT_FALSE(before.empty());
    makeSession();
    login("not-" + kSessionPassword);

    settle();
    const auto failures = loginFailures();
    ASSERT_EQ(failures.size(), 1u);
    // The status and the message come from the token controller and are passed on as they are,
    // unlike the session's own failure in the test above.
    EXPECT_EQ(failures[0]->getLoginStatus(), "AUTHENTICATION_FAILED");
    EXPECT_EQ(failures[0]->getMessage(), "Invalid user name or password");
    EXPECT_EQ(loginEvents().size(), 1u);
    EXPECT_FALSE(session->isOnline());
    EXPECT_EQ(events.cameOnline.load(), 0);
    EXPECT_EQ(details(), before);
    EXPECT_EQ(config->getTenantName(), "Harbour");
    expectNoSecretsLogged();
}

TEST_F(ServerSessionLoopbackTest, LogFilesGoOneARequestAndOnlyThoseTheServerTookMoveToUploaded)
{
    makeSession();
    login();
    // The manager in force becomes the next one, so log lines still reach the capture.
    const auto manager = boost::make_shared<FolderLogFileManager>(scratch.path() / "logs", LogFileManager::get());
    const boost::shared_ptr<LogFileManager> previous = LogFileManager::exchangeInstance(manager);
    std::set<std::string> contents;
    for (int i = 0; i < 4; ++i) {
        // Plain text with a byte of every value, as a log file may hold.
        std::string text = "2026-12-17 21:00:0" + std::to_string(i) + " line of file " + std::to_string(i) + "\n";
        // The bytes include zero and line ends, so a body treated as text or cut at a zero would
        // differ from the file.
        for (int byte = 0; byte < 256; ++byte)
            text += static_cast<char>(byte);
        writeSessionTestFile(manager->pending() / ("log-" + std::to_string(i) + ".txt"), text);
        // The texts differ in their file number, so the set keeps all four.
        contents.insert(text);
    }
    // Two acceptances and two refusals. The checks below compare counts and sets, so it does not
    // matter which file meets which status.
    model.scriptLogUploadStatuses({200, 500, 200, 500});

    session->sendLogs();
    ASSERT_TRUE(waitUntil([&] { return !events.uploads().empty(); }, 30s));
    settle();
    ASSERT_EQ(events.uploads().size(), 1u);
    // Four files handled, two of them failed.
    EXPECT_EQ(events.uploads()[0], std::make_pair(4, 2));
    EXPECT_EQ(sessionTestFilesIn(manager->uploaded()).size(), 2u);
    EXPECT_EQ(sessionTestFilesIn(manager->pending()).size(), 2u);

    const auto uploads = requestsTo("POST", DeviceApiModel::LogUploadPath);
    ASSERT_EQ(uploads.size(), 4u);
    std::set<std::string> bodies;
    for (const RecordedRequest& upload : uploads) {
        bodies.insert(upload.body);
        EXPECT_EQ(upload.header("Content-Type").value_or(""), "application/octet-stream");
        EXPECT_EQ(upload.header("X-Velmor-DeviceId").value_or(""), InstallID::sharedInstance().getDevicePart());
        EXPECT_EQ(upload.header("X-Velmor-InstallId").value_or(""), InstallID::sharedInstance().getInstallPart());
        EXPECT_EQ(upload.header("Cookie").value_or(""), "JSESSIONID=" + controller()->getToken()->getSessionID());
    }
    // Four requests and four different bodies together show that each file was sent once,
    // unchanged.
    EXPECT_EQ(bodies, contents);

    // Nothing pending: nothing is sent and nothing is reported.
    for (const boost::filesystem::path& file : sessionTestFilesIn(manager->pending()))
        boost::filesystem::remove(file);
    session->sendLogs();
    settle();
    // Still the four from the first call.
    EXPECT_EQ(requestsTo("POST", DeviceApiModel::LogUploadPath).size(), 4u);
    EXPECT_EQ(events.uploads().size(), 1u);
    // The manager belongs to the whole process, so the earlier one goes back in before this test's
    // scratch folder disappears.
    LogFileManager::exchangeInstance(previous);
    expectNoSecretsLogged();
}

TEST_F(ServerSessionLoopbackTest, ACrashReportGoesOutWhileOfflineAsGivenAndLeavesNoFile)
{
    makeSession();
    // There was no login, so the report has to go out without a session.
    ASSERT_FALSE(session->isOnline());
    const std::string report = R"({"exception": "SIGSEGV", "frames": ["0x1", "0x2"]})";

    const RequestPtr request = session->sendCrashReport(report);
    ASSERT_TRUE(request);
    // The path is taken now, so that the file can be looked for after the request has ended.
    const boost::filesystem::path bodyFile = request->getScrambledPostDataFile();
    // Started already: its end shows in its status.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return request->getStatus() == Request::goodClosed; }, 20s));
    EXPECT_EQ(request->getHttpResponseCode(), 200);

    const auto crashes = requestsTo("POST", DeviceApiModel::CrashReportPath);
    ASSERT_EQ(crashes.size(), 1u);
    EXPECT_EQ(crashes[0].body, report);
    EXPECT_EQ(crashes[0].header("Content-Type").value_or(""), "application/octet-stream");
    EXPECT_EQ(crashes[0].header("X-Velmor-DeviceId").value_or(""), InstallID::sharedInstance().getDevicePart());
    EXPECT_EQ(crashes[0].header("X-Velmor-InstallId").value_or(""), InstallID::sharedInstance().getInstallPart());
    // An empty path does not exist either, so without this check the next one could pass although
    // no file was ever written.
    EXPECT_FALSE(bodyFile.empty());
    EXPECT_FALSE(boost::filesystem::exists(bodyFile));
    // The 200 to a crash report does not bring the session online.
    EXPECT_FALSE(session->isOnline());
}

} // namespace
