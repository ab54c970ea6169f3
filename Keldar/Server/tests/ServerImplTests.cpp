// The server session without a server: its wiring, the accessors over its
// configuration, the saved certificate and the event subscription. The
// session's exchanges with a server are tested end to end against the
// loopback server with the platform's transport.

#include "Keldar/ClientConfig.h"
#include "Keldar/Data/tests/FakeDeviceInfo.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Server/SSLCertSummary.h"
#include "Keldar/Server/SSLValidationInfo.h"
#include "Keldar/Server/ServerImpl.h"
#include "Keldar/ServerConfig.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/tests/TestApplication.h"
#include "Ostrum/Debug/LogFileManager.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/ServerAddress.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/BlockingTasks.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <boost/make_shared.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>

namespace {

using namespace VelmorTest;

// Also the key under which the certificate test finds the configuration again after loading it
// from disk.
const char* const kSessionTestUrl = "https://127.0.0.1:8443";

// Gives a new configuration on each call, so a version, name or policy set by one test does not
// reach another.
ServerConfigPtr makeSessionTestConfig()
{
    return ServerConfig::make(ServerAddress::make(kSessionTestUrl));
}

// A policy as the server sends it.
SecurityPolicyPtr makeSessionTestPolicy(const std::string& json)
{
    return SecurityPolicy::make(JsonWrapper::make(json));
}

// The forms edition of the device.
class SessionTestFormsDeviceInfo : public FakeDeviceInfo {
public:
    ServerModel::Product getProduct() const override { return ServerModel::Product_VELMORFORMS; }
};

// Counts the calls that a log upload makes of the process's manager; lists
// no file, so nothing is sent.
class SessionTestLogFileManager : public LogFileManager {
public:
    void log(const std::string&) override {}
    void init(const boost::filesystem::path&) override {}
    void shutdown(bool) override {}
    // The empty list ends the upload after this call, so the counter shows that a request arrived
    // without anything being sent.
    std::vector<boost::filesystem::path> flushCurrentFileAndGetPendingUploads() override
    {
        ++flushes;
        return {};
    }
    void onFileSucceededUpload(const boost::filesystem::path&) override {}
    std::string onCrash() override { return {}; }
    void onBackground() override {}
    void onResumeFromBackground() override {}
    std::string getMostRecentLogLines() override { return {}; }

    // Atomic because the event is handled on a worker thread while the test thread polls the
    // count.
    std::atomic<int> flushes{0};
};

TEST(ServerImplWiringTest, NoConfigurationMakesNoSession)
{
    EXPECT_FALSE(ServerImpl::make(ServerConfigPtr()));
}

TEST(ServerImplWiringTest, EveryControllerButTheFormsOneIsMadeOutsideTheFormsEdition)
{
    // Not handed to the session; it is declared first so that it is in place when the session is
    // made. The next test differs only in the product this object reports.
    FakeDeviceInfo device;
    const ServerImplPtr session = ServerImpl::make(makeSessionTestConfig());
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->getRequestFactory());
    EXPECT_TRUE(session->getRequestQueue());
    EXPECT_TRUE(session->getMiddlewareTokenController());
    EXPECT_TRUE(session->getDeviceAuditLogController());
    EXPECT_TRUE(session->getDeviceDataController());
    EXPECT_TRUE(session->getDeviceLibraryManagementController());
    EXPECT_TRUE(session->getDeviceLoginController());
    EXPECT_TRUE(session->getDeviceUserController());
    EXPECT_TRUE(session->getSecurityPolicyController());
    EXPECT_TRUE(session->getServerActionController());
    EXPECT_TRUE(session->getDeviceSyncController());
    EXPECT_TRUE(session->getDeviceLinkController());
    // The one controller that may be null, so callers have to check it before use.
    EXPECT_FALSE(session->getDeviceFormManagementController());
    // Nothing was started.
    EXPECT_FALSE(session->isOnline());
    EXPECT_FALSE(session->getConnectionProbe());
    EXPECT_FALSE(session->getDataStore());
    EXPECT_FALSE(session->isShutdown());
}

TEST(ServerImplWiringTest, TheFormsEditionGetsTheFormsController)
{
    SessionTestFormsDeviceInfo device;
    const ServerImplPtr session = ServerImpl::make(makeSessionTestConfig());
    EXPECT_TRUE(session->getDeviceFormManagementController());
}

TEST(ServerImplAccessorTest, TheNameFallsBackToTheHostAndPrintsWithTheAddress)
{
    const ServerConfigPtr config = makeSessionTestConfig();
    const ServerImplPtr session = ServerImpl::make(config);
    // The name is changed after the session was made and still shows, so the session reads its
    // configuration at each call and keeps no copy of the name.
    config->setName("");
    EXPECT_EQ(session->getName(), "127.0.0.1");
    config->setName("Harbour Records");
    EXPECT_EQ(session->getName(), "Harbour Records");
    EXPECT_EQ(fmt::format("{0}", static_cast<const Server&>(*session)), "Server(Harbour Records, https://127.0.0.1:8443)");
    EXPECT_EQ(session->getUrl(), "https://127.0.0.1:8443");

    // A second session with its own configuration object: equality goes by address, not by
    // identity. A null server is accepted and counts as different.
    const ServerImplPtr same = ServerImpl::make(makeSessionTestConfig());
    const ServerImplPtr other = ServerImpl::make(ServerConfig::make(ServerAddress::make("https://10.0.0.2")));
    EXPECT_TRUE(session->isSameAddress(same));
    EXPECT_FALSE(session->isSameAddress(other));
    EXPECT_FALSE(session->isSameAddress(ServerPtr()));
}

TEST(ServerImplAccessorTest, FullAcknowledgementsNeedVersionThreePointFour)
{
    // Versions compare part by part, with missing parts allowed: "4" passes although it has no
    // minor part, while "3.3.99" fails because 99 in the third place never makes up for a 3 in the
    // second.
    const struct {
        const char* version;
        bool fullAck;
    } cases[] = {{"3.4.0.1", true}, {"4", true}, {"3.4", true}, {"3.3.99", false}, {"3.3.9", false}, {"", false}};
    const ServerConfigPtr config = makeSessionTestConfig();
    const ServerImplPtr session = ServerImpl::make(config);
    for (const auto& c : cases) {
        config->setServerVersion(c.version);
        EXPECT_EQ(session->getSupportsFullAck(), c.fullAck) << c.version;
    }
    config->setServerVersion("");
    // Without a version number every comparison fails, even against 0.0.0, so an unknown version
    // never switches a feature on.
    EXPECT_FALSE(session->getServerVersionNumber());
    EXPECT_FALSE(session->versionIsAtLeast(0, 0, 0));
}

TEST(ServerImplAccessorTest, UploadsNeedVersionTwoAndTheServersPolicyAllowingTwoWaySync)
{
    const SecurityPolicyPtr allows = makeSessionTestPolicy(R"({"allowTwoWaySync": true})");
    const SecurityPolicyPtr forbids = makeSessionTestPolicy(R"({"allowTwoWaySync": false})");
    // The built-in policy, not the server's, even when it would allow it.
    const SecurityPolicyPtr builtIn = SecurityPolicy::make();
    builtIn->setAllowTwoWaySync(true);
    // Each refused row breaks one condition. With 1.99.9 the policy allows uploads but the version
    // is too low; with 2.5 the version is enough but the policy forbids; with 2.0 both the version
    // and the flag would do, yet the policy did not come from the server.
    const struct {
        const char* version;
        SecurityPolicyPtr policy;
        bool uploads;
    } cases[] = {{"2.1", allows, true},    {"1.99.9", allows, false}, {"2.5", forbids, false},
                 {"2.0", builtIn, false}, {"", allows, false}};
    for (const auto& c : cases) {
        // A new configuration for each row, so the policy saved for one row cannot decide the
        // next.
        const ServerConfigPtr config = makeSessionTestConfig();
        config->setServerVersion(c.version);
        config->saveSecurityPolicy(c.policy, "");
        EXPECT_EQ(ServerImpl::make(config)->allowsAnyUploads(), c.uploads)
            << c.version << " " << c.policy->getAllowTwoWaySync();
    }
}

TEST(ServerImplAccessorTest, SessionFlagsLiveInMemory)
{
    const ServerImplPtr session = ServerImpl::make(makeSessionTestConfig());
    EXPECT_FALSE(session->getRecentOpenedOutNodes());
    // Set under one name and read under another: the first login is what makes the getting started
    // page due.
    session->setFirstTimeLoginToServer(true);
    EXPECT_TRUE(session->getShouldShowGettingStartedAtLogin());
    session->setLibraryWarningSimulationStatus(2);
    EXPECT_EQ(session->getLibraryWarningSimulationStatus(), 2);
    EXPECT_TRUE(session->getLoggedInUsername().empty());
}

TEST(ServerImplCertificateTest, ASavedCertificateReadsBackAsANewEqualSummaryAlsoFromDisk)
{
    TestApplication& app = TestApplication::instance();
    const auto clientConfig = boost::make_shared<FakeClientConfig>();
    const ServerConfigPtr config = makeSessionTestConfig();
    // The configuration has to belong to the application's client configuration, because the test
    // later looks for the certificate through ClientConfig::load.
    clientConfig->setCurrentServerConfig(config);
    app.setClientConfig(clientConfig);
    const ServerImplPtr session = ServerImpl::make(config);
    EXPECT_FALSE(session->getSavedCert());

    const auto cert = boost::make_shared<SSLCertSummary>("leaf", "AB:CD", "Harbour CA", "CN=127.0.0.1",
                                                         SSLCertSummary::SelfSigned);
    session->saveCert(cert);
    const SSLCertSummaryPtr saved = session->getSavedCert();
    ASSERT_TRUE(saved);
    // The session does not hand back the object it was given, so certificates must be compared by
    // value and never by pointer.
    EXPECT_NE(saved.get(), cert.get());
    EXPECT_TRUE(*saved == *cert);

    // Loading builds a separate object from the stored state. No save is called in between, so
    // saveCert itself must have written the certificate.
    const ClientConfigPtr onDisk = ClientConfig::load();
    ASSERT_TRUE(onDisk);
    const ServerConfigPtr reread = onDisk->getServerConfig(kSessionTestUrl);
    ASSERT_TRUE(reread);
    ASSERT_TRUE(reread->getSavedCert());
    EXPECT_TRUE(*reread->getSavedCert() == *cert);

    session->clearSavedCert();
    EXPECT_FALSE(session->getSavedCert());
    const ServerConfigPtr cleared = ClientConfig::load()->getServerConfig(kSessionTestUrl);
    // Clearing removes only the certificate; the server's entry in the stored configuration stays.
    ASSERT_TRUE(cleared);
    EXPECT_FALSE(cleared->getSavedCert());
}

TEST(ServerImplCertificateTest, AnAsynchronousDecisionPostedJustBeforeTheSessionGoesNeverCallsBack)
{
    // Every worker of the pool is held, so the decision waits behind them.
    BlockingTasks gate;
    // Has to cover the whole pool. With one worker left free, the decision could run before the
    // session is released and call back.
    constexpr int poolSize = 8;
    for (int i = 0; i < poolSize; ++i)
        WorkQueue::sharedInstance().performOnWorkerThread(gate.make());
    // A blocking task that is only queued holds no worker yet, so the test waits until all eight
    // have started.
    ASSERT_TRUE(gate.waitUntilStarted(poolSize));

    ServerImplPtr session = ServerImpl::make(makeSessionTestConfig());
    const boost::weak_ptr<ServerImpl> weakSession = session;
    std::atomic<int> callbacks{0};
    session->acceptCertAsync(boost::make_shared<SSLValidationInfo>(boost::make_shared<SSLCertSummary>()),
                             [&callbacks](bool) { ++callbacks; });
    session.reset();
    // The decision is still queued here, so this shows that the waiting work does not keep the
    // session alive.
    EXPECT_TRUE(weakSession.expired());

    gate.release(poolSize);
    // Lets the queued decision run to its end before the count is read, and before the counter
    // that the callback refers to goes out of scope.
    EXPECT_TRUE(drainNamedQueues());
    EXPECT_EQ(callbacks.load(), 0);
}

TEST(ServerImplEventTest, ALogUploadRequestReachesALiveSessionAndNoDestroyedOne)
{
    const auto manager = boost::make_shared<SessionTestLogFileManager>();
    // The manager is shared by the process, so the previous one is kept and put back at the end
    // for the tests that follow.
    const boost::shared_ptr<LogFileManager> previous = LogFileManager::exchangeInstance(manager);

    ServerImplPtr session = ServerImpl::make(makeSessionTestConfig());
    EventBus::sharedInstance().raise(boost::make_shared<AppEvents::RequestLogsUpload>(), DispatchType::WorkerThread);
    // The event is handled on a worker thread, so the count may change only some time after raise
    // returns.
    EXPECT_TRUE(waitUntil([&] { return manager->flushes.load() == 1; }));

    session.reset();
    EventBus::sharedInstance().raise(boost::make_shared<AppEvents::RequestLogsUpload>(), DispatchType::WorkerThread);
    // That nothing happens cannot be waited for by polling, so the queues are emptied first; the
    // count must then still be the 1 from the live session.
    EXPECT_TRUE(drainNamedQueues());
    EXPECT_EQ(manager->flushes.load(), 1);

    LogFileManager::exchangeInstance(previous);
}

} // namespace
