// The application leaving and regaining the foreground, flushing, freeing
// memory and shutting down, against the test application's doubles.

#include "Keldar/LoginState.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/tests/ApplicationTestSupport.h"
#include "Ostrum/Debug/LogFileManager.h"
#include "Ostrum/Task/WorkerThreadPauser.h"
#include "Ostrum/Task/tests/ManualScheduler.h"
#include "Ostrum/Time.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/MainLoopHelpers.h"

#include <algorithm>
#include <functional>

namespace {

using namespace VelmorTest;

// Stands in for the log files: records every line (also after its
// shutdown) and runs the test's hooks.
class JournalLogFiles : public LogFileManager {
public:
    // The line is split into level, channel and message when it arrives, so the tests can check
    // these separately. The lock lets other threads log while a test reads.
    void log(const std::string& line) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(parseCoreLine(line));
    }
    void init(const boost::filesystem::path&) override {}
    // The hook runs before the fields change, so it sees the state of the application at the
    // moment the log files are told to stop.
    void shutdown(bool join) override
    {
        if (onShutdown)
            onShutdown();
        joinedAtShutdown = join;
        ++shutdowns;
    }
    std::vector<boost::filesystem::path> flushCurrentFileAndGetPendingUploads() override { return {}; }
    void onFileSucceededUpload(const boost::filesystem::path&) override {}
    std::string onCrash() override { return {}; }
    // A failing call throws before the counter is raised, so backgrounds counts only the calls
    // that succeeded.
    void onBackground() override
    {
        if (failBackground)
            throw std::runtime_error("the log folder is gone");
        ++backgrounds;
    }
    void onResumeFromBackground() override { ++resumes; }
    std::string getMostRecentLogLines() override { return {}; }

    // Searches the message part only, so a channel or level name is not found by its own text. The
    // result is a copy in logging order.
    std::vector<CapturedCoreLine> matching(const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<CapturedCoreLine> found;
        std::copy_if(lines_.begin(), lines_.end(), std::back_inserter(found),
                     [&](const CapturedCoreLine& line) { return line.message.find(text) != std::string::npos; });
        return found;
    }

    std::function<void()> onShutdown;
    bool failBackground = false;
    bool joinedAtShutdown = false;
    int shutdowns = 0;
    int backgrounds = 0;
    int resumes = 0;

private:
    mutable std::mutex mutex_;
    std::vector<CapturedCoreLine> lines_;
};

// The application object is shared, so the count may include events from before; callers compare
// it with an earlier count.
int logoutsHandedOver()
{
    const auto events = TestApplication::instance().processedEvents();
    return static_cast<int>(std::count_if(events.begin(), events.end(), [](const EventPtr& event) {
        return static_cast<bool>(boost::dynamic_pointer_cast<AppEvents::Logout>(event));
    }));
}

// Records how many logouts had been handed over when the application asked
// it to probe.
class ProbingServer : public FakeServer {
public:
    // The count is taken before the base class handles the probe, so it shows which logouts came
    // earlier than the probe.
    RequestPtr probeIsOnline() override
    {
        logoutsAtProbe = logoutsHandedOver();
        return FakeServer::probeIsOnline();
    }
    // A count cannot be negative, so -1 means that no probe was made.
    int logoutsAtProbe = -1;
};

// The data store and the configuration are kept as members, so a test can still read their
// counters and times after the application has shut down.
class ApplicationLifecycleTest : public ApplicationTest {
protected:
    ApplicationLifecycleTest() { app.setScheduler(scheduler); }
    ~ApplicationLifecycleTest() override
    {
        // The work queue is shared, and some tests end without the foreground regained, so main
        // thread work is resumed whatever state the test left.
        WorkQueue::sharedInstance().resumeMainThreadWork();
        // Without a journal previousLogFiles is null, and exchanging it in would remove the real
        // log files for the tests that follow.
        if (journal)
            LogFileManager::exchangeInstance(previousLogFiles);
    }

    // Call it at most once in a test and before the application starts: a second call would
    // overwrite previousLogFiles with the first journal, and lines logged earlier are not in the
    // record.
    void useJournal()
    {
        journal = boost::make_shared<JournalLogFiles>();
        previousLogFiles = LogFileManager::exchangeInstance(journal);
    }

    // A current server configuration with the policy, and a current server
    // with a data store unless told otherwise. Call after init, which loads
    // the client configuration.
    template <class ServerType = FakeServer>
    boost::shared_ptr<ServerType> logIn(const SecurityPolicyPtr& policy = SecurityPolicy::make(),
                                        bool withDataStore = true)
    {
        auto clientConfig = boost::make_shared<FakeClientConfig>();
        config = boost::make_shared<FakeServerConfig>("ServerConfig-test", policy);
        config->setServerAddress(ServerAddress::make("https://files.example.org"));
        clientConfig->setCurrentServerConfig(config);
        app.setClientConfig(clientConfig);
        auto server = boost::make_shared<ServerType>();
        // With false the fake server keeps whatever it was built with, and the fixture's data
        // store is not attached.
        if (withDataStore)
            server->dataStore = dataStore;
        app.setServer(server);
        return server;
    }

    // Drains the queues first, so that events posted by the step under test are in the record.
    // Without a state machine the result is empty.
    static std::vector<std::string> machineCalls()
    {
        EXPECT_TRUE(drainNamedQueues());
        return RecordingStateMachine::last() ? RecordingStateMachine::last()->calls() : std::vector<std::string>();
    }

    // The cast is unchecked: the shared instance must already be the test's own kind.
    static TestGeolocation& location() { return static_cast<TestGeolocation&>(Geolocation::sharedInstance()); }

    ManualScheduler scheduler;
    boost::shared_ptr<JournalLogFiles> journal;
    boost::shared_ptr<LogFileManager> previousLogFiles;
    boost::shared_ptr<FakeDataStore> dataStore = boost::make_shared<FakeDataStore>();
    ServerConfigPtr config;
};

TEST_F(ApplicationLifecycleTest, ShutdownStopsEachPartInOrderOnceAndOnlyWhenStarted)
{
    useJournal();
    app.doStartup();
    logIn();
    location().tracking = true;

    // Called from inside shutdown, so it reads the record directly instead of using
    // machineCalls(), which drains the queues.
    const auto stopped = [] {
        const auto calls = RecordingStateMachine::last()->calls();
        return std::find(calls.begin(), calls.end(), "stop") != calls.end();
    };
    // Starts as true because false is expected: a commit that never runs the hook then fails the
    // test. The three flags for the log shutdown start as false for the same reason.
    bool stoppedAtCommit = true;
    dataStore->nodeIndex->onCommit = [&] { stoppedAtCommit = stopped(); };
    bool stoppedAtLogShutdown = false;
    bool queueShutAtLogShutdown = false;
    bool trackingAtLogShutdown = false;
    journal->onShutdown = [&] {
        stoppedAtLogShutdown = stopped();
        queueShutAtLogShutdown = WorkQueue::sharedInstance().isShutdown();
        trackingAtLogShutdown = location().tracking;
    };

    // The flags give the order: the commit comes first, then the state machine stops, then the log
    // files shut down with the work queue already shut, and location tracking ends after that.
    app.shutdown();

    EXPECT_EQ(dataStore->nodeIndex->commits, 1);
    EXPECT_FALSE(stoppedAtCommit);
    EXPECT_TRUE(stoppedAtLogShutdown);
    EXPECT_TRUE(queueShutAtLogShutdown);
    EXPECT_TRUE(trackingAtLogShutdown);
    EXPECT_TRUE(journal->joinedAtShutdown);
    EXPECT_FALSE(location().tracking);
    EXPECT_FALSE(app.isStarted());
    EXPECT_TRUE(app.isShutdown());
    // The two "took" texts are only beginnings, as the measured time that follows differs from run
    // to run.
    for (const char* text : {"VelmorDocs terminating...", "Flushing application VelmorDocs", "Flushing took ",
                             "Terminating took "}) {
        const auto lines = journal->matching(text);
        ASSERT_EQ(lines.size(), 1u) << text;
        EXPECT_EQ(lines[0].level, "DEBUG");
        EXPECT_EQ(lines[0].channel, "Application");
    }

    // A second call must do nothing but log the error; the commit and log shutdown counts below
    // stay at 1.
    app.shutdown();
    const auto again = journal->matching("Application is not started!");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].level, "ERROR");
    EXPECT_EQ(dataStore->nodeIndex->commits, 1);
    EXPECT_EQ(journal->shutdowns, 1);
    EXPECT_EQ(journal->matching("Flushing application").size(), 1u);
}

TEST_F(ApplicationLifecycleTest, LosingTheForegroundAfterShutdownFailsAndSetsNoFlag)
{
    app.doStartup();
    logIn();
    app.shutdown(); // the real log files: none from now on

    app.processDidLoseForeground();

    // Both flags are set after the step that involves the log files, so a failure there leaves
    // them false. The exception itself does not leave processDidLoseForeground().
    EXPECT_FALSE(app.isBackgrounded());
    EXPECT_FALSE(app.getHasBeenBackgrounded());
    // The steps before the failure stay done.
    EXPECT_TRUE(config->getLoginState()->hasBackgroundedTime());
    EXPECT_TRUE(WorkerThreadPauser::sharedPauser()->isPaused());
    // One commit comes from the shutdown and one from losing the foreground, which flushes before
    // it reaches the failing step.
    EXPECT_EQ(dataStore->nodeIndex->commits, 2);
}

TEST_F(ApplicationLifecycleTest, LosingAndRegainingTheForeground)
{
    useJournal();
    app.init();
    logIn();

    journal->failBackground = true;
    app.processDidLoseForeground();
    const auto failure = journal->matching("Uncaught C++ exception in processDidLoseForeground");
    ASSERT_EQ(failure.size(), 1u);
    EXPECT_EQ(failure[0].level, "ERROR");
    EXPECT_EQ(failure[0].channel, "Application");
    EXPECT_FALSE(app.isBackgrounded());
    EXPECT_FALSE(app.getHasBeenBackgrounded());

    journal->failBackground = false;
    // The failed attempt has already stamped the time. Removing it makes sure that the stamp
    // checked below comes from the second attempt.
    config->getLoginState()->removeBackgroundedTime();
    app.processDidLoseForeground();
    EXPECT_TRUE(app.isBackgrounded());
    EXPECT_TRUE(app.getHasBeenBackgrounded());
    EXPECT_TRUE(config->getLoginState()->hasBackgroundedTime());
    EXPECT_TRUE(WorkerThreadPauser::sharedPauser()->isPaused());
    EXPECT_EQ(journal->backgrounds, 1);
    // Both attempts flushed, the failed one too, while the log files counted only the successful
    // one.
    EXPECT_EQ(dataStore->nodeIndex->commits, 2);

    app.processDidBecomeForeground();
    EXPECT_FALSE(app.isBackgrounded());
    // This flag stays set after the return, unlike isBackgrounded().
    EXPECT_TRUE(app.getHasBeenBackgrounded());
    EXPECT_FALSE(WorkerThreadPauser::sharedPauser()->isPaused());
    EXPECT_EQ(journal->resumes, 1);
    EXPECT_TRUE(config->getLoginState()->hasForegroundedTime());

    // From now on the heartbeat stamps nothing.
    config->getLoginState()->removeBackgroundedTime();
    // The stamp has just been removed, so if the update still wrote one in the foreground, it
    // would be seen here.
    app.updateBackgroundTime();
    EXPECT_FALSE(config->getLoginState()->hasBackgroundedTime());
}

TEST_F(ApplicationLifecycleTest, RegainingTheForegroundOverThePolicyLimitLogsOutOnlyWithADataStore)
{
    for (const bool withDataStore : {true, false}) {
        SCOPED_TRACE(withDataStore ? "with a data store" : "without a data store");
        app.init();
        const SecurityPolicyPtr policy = SecurityPolicy::make();
        policy->setBackgroundLogoutTime(1);
        policy->setAllowLocationDataCollection(true);
        const auto server = logIn<ProbingServer>(policy, withDataStore);
        // Reset in each round, so that a true below comes from this return to the foreground and
        // not from the round before.
        location().tracking = false;
        // Two minutes in the background, one allowed.
        config->getLoginState()->setBackgroundedTime(Time::millisecondsSinceEpoch(Time::currentUTCTime()) - 120'000);
        const int logoutsBefore = logoutsHandedOver();

        app.processDidBecomeForeground();

        EXPECT_TRUE(config->getLoginState()->hasForegroundedTime());
        EXPECT_TRUE(location().tracking);
        EXPECT_EQ(server->onlineProbes, 1);
        // With a data store the logout is already handed over when the probe starts, one more than
        // before; without one the number is unchanged. The next line shows that none follows after
        // the probe.
        EXPECT_EQ(server->logoutsAtProbe, logoutsBefore + (withDataStore ? 1 : 0));
        EXPECT_EQ(logoutsHandedOver(), server->logoutsAtProbe);
        std::vector<std::string> expected{"AppEvents::BecameForeground"};
        if (withDataStore)
            expected.push_back("AppEvents::Logout");
        const auto calls = machineCalls();
        // Compares only the newest calls, as many as are expected. std::min keeps the start inside
        // the vector: with one call recorded and two expected it takes that one, and the
        // comparison fails in the normal way.
        EXPECT_EQ(std::vector<std::string>(calls.end() - std::min(calls.size(), expected.size()), calls.end()),
                  expected);
    }
}

TEST_F(ApplicationLifecycleTest, RegainingTheForegroundWithoutAConfiguration)
{
    app.init();
    ASSERT_FALSE(app.hasCurrentServerConfig());

    app.processDidBecomeForeground();

    EXPECT_EQ(machineCalls(), (std::vector<std::string>{"AppEvents::ConfigBecameForeground"}));
    EXPECT_FALSE(location().tracking);
}

TEST_F(ApplicationLifecycleTest, RegainingTheForegroundWithAConfigurationButNoServerFeedsNothing)
{
    app.init();
    const SecurityPolicyPtr policy = SecurityPolicy::make();
    policy->setAllowLocationDataCollection(false);
    logIn(policy);
    // Takes away the server but leaves the configuration. The foreground time is still stamped in
    // the login state, while the state machine receives no event.
    app.setServer({});

    app.processDidBecomeForeground();

    EXPECT_TRUE(config->getLoginState()->hasForegroundedTime());
    EXPECT_TRUE(machineCalls().empty());
    EXPECT_FALSE(location().tracking);
}

TEST_F(ApplicationLifecycleTest, MinimisingMemoryClearsTheCachesOfTheCurrentDataStoreOnly)
{
    app.init();
    app.minimiseMemory(); // before a login: nothing to clear

    logIn();
    app.minimiseMemory();
    EXPECT_EQ(dataStore->nodeIndex->cacheClears, 1);
    EXPECT_EQ(dataStore->nodeDataFactory->cacheClears, 1);
    // Clearing the caches is not a flush: nothing is committed.
    EXPECT_EQ(dataStore->nodeIndex->commits, 0);
}

} // namespace
