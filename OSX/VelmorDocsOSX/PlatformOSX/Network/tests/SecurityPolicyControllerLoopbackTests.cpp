// The security-policy fetch end to end: a real session logged in over the
// platform's transport to the loopback device-API server, whose policy
// endpoint answers with ETags and 304s; the policy file, the configuration
// and the stored credentials in the scratch data folder.

#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Security/Crypto.h"
#include "Keldar/Security/KeyListImpl.h"
#include "Keldar/Security/StoredCredentialsData.h"
#include "Keldar/Security/tests/InMemoryStoredCredentials.h"
#include "Keldar/Server/ServerImpl.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/ServerModelImpl/SecurityPolicyController.h"
#include "Keldar/ServerModelImpl/tests/PolicyChangedEvents.h"
#include "Keldar/tests/TestApplication.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/TransportTestSupport.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "Ostrum/Task/tests/ManualScheduler.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/Loopback/SecurityPolicyModel.h"
#include "TestSupport/MainLoopHelpers.h"

#include <boost/filesystem/operations.hpp>
#include <boost/pointer_cast.hpp>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;

const std::string kPolicyTestPassword = "Harbour-Lantern-31";

// Counts the credential records written for a configuration.
class CountingStoredCredentials : public InMemoryStoredCredentials {
public:
    using InMemoryStoredCredentials::storeCredentialsData;
    void storeCredentialsData(const ServerConfigPtr& config, const StoredCredentialsDataPtr& data) override
    {
        ++stores;
        InMemoryStoredCredentials::storeCredentialsData(config, data);
    }
    std::atomic<int> stores{0};
};

// What lies on disk for the policy: the file's bytes and its inode (a save
// replaces the file, so a new inode tells a rewrite even of equal bytes).
struct PolicyFileState {
    bool exists = false;
    std::string bytes;
    ino_t inode = 0;
    bool operator==(const PolicyFileState& other) const
    {
        return exists == other.exists && bytes == other.bytes && inode == other.inode;
    }
};

class SecurityPolicyLoopbackTest : public ::testing::Test, public TransportTest {
protected:
    SecurityPolicyLoopbackTest()
    {
        for (const char* channel : {"Server", "SecurityPolicyController", "AuthTokenController"})
            Zyr::ChannelContainer::GetChannel(channel)->SetThreshold(Zyr::Channel::DEBUG);
        app.init();
        app.setStoredCredentials(stored);
        app.setKeyList(keyList);
        model.addUser("alice", kPolicyTestPassword);
        config->setDatabaseID(DeviceApiModel::DatabaseId);
        clientConfig->setCurrentServerConfig(config);
        app.setClientConfig(clientConfig);
        session = ServerImpl::make(config, scheduler);
        app.setServer(session);
    }

    ~SecurityPolicyLoopbackTest() override
    {
        pumpMainLoopUntil([this] { return !session->getMiddlewareTokenController()->isLoggingIn(); });
        session->shutdown();
        drainNamedQueues();
    }

    ServerModel::SecurityPolicyControllerPtr policies() const { return session->getSecurityPolicyController(); }

    void login()
    {
        const AuthTokenControllerPtr tokens = session->getMiddlewareTokenController();
        tokens->getToken()->setCredentials(Credentials("alice", kPolicyTestPassword));
        tokens->tryValidateOnline();
        ASSERT_TRUE(pumpMainLoopUntil([&] { return !tokens->isLoggingIn(); }, 30s));
        ASSERT_TRUE(pumpMainLoopUntil([&] { return session->isOnline(); }, 30s));
        settle();
    }

    // Waits until the request has closed and nothing holds it any more (the
    // controller has let go of it as well); its HTTP status.
    int waitForFetch(RequestPtr request)
    {
        EXPECT_TRUE(request);
        if (!request)
            return 0;
        EXPECT_TRUE(pumpMainLoopUntil(
            [&] { return request->getStatus() == Request::goodClosed || request->getStatus() == Request::badClosed; },
            30s));
        const int code = request->getHttpResponseCode();
        const boost::weak_ptr<Request> released = request;
        request.reset();
        EXPECT_TRUE(pumpMainLoopUntil([&] { return released.expired(); }, 30s));
        settle();
        return code;
    }
    int fetch() { return waitForFetch(policies()->updateSecurityPolicy()); }

    void settle() { EXPECT_TRUE(drainNamedQueues()); }

    std::vector<RecordedRequest> policyRequests() const
    {
        std::vector<RecordedRequest> found;
        for (const RecordedRequest& request : server.requests())
            if (request.method == "GET" && request.target == SecurityPolicyModel::PolicyPath)
                found.push_back(request);
        return found;
    }

    PolicyFileState policyFile() const
    {
        PolicyFileState state;
        const boost::filesystem::path path = config->getSecurityPolicyPath();
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0)
            return state;
        state.exists = true;
        state.inode = info.st_ino;
        std::ifstream in(path.string(), std::ios::binary);
        state.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return state;
    }
    // The policy as the file holds it.
    SecurityPolicyPtr storedPolicy() const
    {
        const SecurityPolicyPtr policy = SecurityPolicy::make();
        EXPECT_TRUE(policy->load(config->getSecurityPolicyPath(), Zyr::Crypto::DeviceConfig));
        return policy;
    }
    // The user name the stored credentials keep.
    std::string storedUsername() const
    {
        const StoredCredentialsDataPtr data = stored->loadCredentialsData(config);
        return data ? data->getUsername() : std::string();
    }

    CoreLogCapture log;
    TestApplication& app = TestApplication::instance();
    DeviceApiModel model{server};
    SecurityPolicyModel serverPolicy{server, model};
    ManualScheduler scheduler;
    PolicyChangedEvents events;
    boost::shared_ptr<CountingStoredCredentials> stored = boost::make_shared<CountingStoredCredentials>();
    boost::shared_ptr<KeyListImpl> keyList = boost::make_shared<KeyListImpl>();
    boost::shared_ptr<FakeClientConfig> clientConfig = boost::make_shared<FakeClientConfig>();
    ServerConfigPtr config = ServerConfig::make(ServerAddress::make(server.url()));
    ServerImplPtr session;
};

TEST_F(SecurityPolicyLoopbackTest, TheFirstPolicyIsSavedWithItsTagAndARefreshAskingWithItChangesNothing)
{
    login();
    const int changesBefore = events.changes.load();
    const std::size_t fetchesBefore = policyRequests().size();
    ASSERT_FALSE(config->hasSavedSecurityPolicy());

    EXPECT_EQ(fetch(), 200);
    const auto first = policyRequests();
    ASSERT_EQ(first.size(), fetchesBefore + 1);
    EXPECT_FALSE(first.back().hasHeader("If-None-Match"));
    EXPECT_EQ(first.back().header("Cookie").value_or(""),
              "JSESSIONID=" + session->getMiddlewareTokenController()->getToken()->getSessionID());

    // Saved where the data store's folder will be, with its tag in the
    // client configuration's file.
    EXPECT_EQ(config->getSecurityPolicyPath(),
              DataStoreImpl::getBasePath(DeviceApiModel::DatabaseId) / "securityPolicy2.json");
    ASSERT_TRUE(config->hasSavedSecurityPolicy());
    EXPECT_EQ(config->getSecurityPolicyEtag(), serverPolicy.etag());
    EXPECT_TRUE(storedPolicy()->isServerPolicy());
    EXPECT_EQ(storedPolicy()->getBackgroundLogoutTimeMinutes(), 15);
    EXPECT_TRUE(config->getSecurityPolicy()->equals(storedPolicy()));
    EXPECT_TRUE(boost::make_shared<ServerConfig>(JsonWrapper::make(config->toString()))
                    ->getSecurityPolicy()
                    ->equals(storedPolicy()));
    EXPECT_EQ(events.changes.load(), changesBefore + 1);
    EXPECT_EQ(log.matching("Got new security policy: Security Policy: {").size(), 1u);

    // The refresh names the tag; the 304 leaves everything as it was.
    const PolicyFileState saved = policyFile();
    const int storesBefore = stored->stores.load();
    EXPECT_EQ(fetch(), 304);
    const auto second = policyRequests();
    ASSERT_EQ(second.size(), fetchesBefore + 2);
    EXPECT_EQ(second.back().header("If-None-Match").value_or(""), serverPolicy.etag());
    EXPECT_EQ(log.matching("Server responded not modified to security policy request.").size(), 1u);
    EXPECT_EQ(events.changes.load(), changesBefore + 1);
    EXPECT_TRUE(policyFile() == saved);
    EXPECT_EQ(config->getSecurityPolicyEtag(), serverPolicy.etag());
    EXPECT_EQ(stored->stores.load(), storesBefore);
}

TEST_F(SecurityPolicyLoopbackTest, AChangedPolicyIsSavedAnnouncedAndStoresCredentialsOnlyForSignInSettings)
{
    login();
    EXPECT_EQ(fetch(), 200);
    const std::string firstTag = config->getSecurityPolicyEtag();
    EXPECT_EQ(storedUsername(), "alice");

    // A feature switch: saved and announced once; the credentials stay.
    int changes = events.changes.load();
    int stores = stored->stores.load();
    PolicyFileState before = policyFile();
    serverPolicy.setMember("allowPrint", "true");
    EXPECT_EQ(fetch(), 200);
    EXPECT_EQ(events.changes.load(), changes + 1);
    EXPECT_FALSE(policyFile() == before);
    EXPECT_TRUE(storedPolicy()->getAllowPrint());
    EXPECT_TRUE(session->getSecurityPolicy()->getAllowPrint());
    EXPECT_NE(config->getSecurityPolicyEtag(), firstTag);
    EXPECT_EQ(config->getSecurityPolicyEtag(), serverPolicy.etag());
    EXPECT_EQ(stored->stores.load(), stores);

    // A sign-in setting: the credentials are stored again, once, under the
    // new rules.
    changes = events.changes.load();
    stores = stored->stores.load();
    serverPolicy.setMember("allowRememberUsername", "false");
    EXPECT_EQ(fetch(), 200);
    EXPECT_EQ(events.changes.load(), changes + 1);
    EXPECT_EQ(stored->stores.load(), stores + 1);
    EXPECT_EQ(storedUsername(), "");
    EXPECT_EQ(config->getRememberedUsername(), "");

    // The server sends the same policy under a new tag: nothing is saved,
    // the old tag stays.
    const std::string keptTag = config->getSecurityPolicyEtag();
    changes = events.changes.load();
    before = policyFile();
    serverPolicy.setPolicy(serverPolicy.policyJson());
    EXPECT_EQ(fetch(), 200);
    EXPECT_EQ(events.changes.load(), changes);
    EXPECT_TRUE(policyFile() == before);
    EXPECT_EQ(config->getSecurityPolicyEtag(), keptTag);
}

TEST_F(SecurityPolicyLoopbackTest, OnlyTheFirstServerPolicyDecidesAboutDeviceEncryption)
{
    login();
    EXPECT_EQ(fetch(), 200);
    ASSERT_TRUE(storedPolicy()->getAllowDeviceEncryption());

    const int changes = events.changes.load();
    serverPolicy.setMember("allowDeviceEncryption", "false");
    EXPECT_EQ(fetch(), 200);
    const auto warnings = log.matching("Ignoring new encryption setting of false");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].level, "WARN");
    EXPECT_EQ(warnings[0].channel, "Server");
    // Saved, with the old setting, under the new tag.
    EXPECT_TRUE(storedPolicy()->getAllowDeviceEncryption());
    EXPECT_TRUE(session->getSecurityPolicy()->getAllowDeviceEncryption());
    EXPECT_EQ(config->getSecurityPolicyEtag(), serverPolicy.etag());
    EXPECT_EQ(events.changes.load(), changes + 1);
}

TEST_F(SecurityPolicyLoopbackTest, TheFirstServerPolicyTurnsEncryptionOffAsSent)
{
    serverPolicy.setMember("allowDeviceEncryption", "false");
    login();
    EXPECT_EQ(fetch(), 200);
    EXPECT_FALSE(storedPolicy()->getAllowDeviceEncryption());
    EXPECT_FALSE(session->getSecurityPolicy()->getAllowDeviceEncryption());
    EXPECT_EQ(log.matching("Saving new encryption setting: false").size(), 1u);
    EXPECT_TRUE(log.matching("Ignoring new encryption setting").empty());
}

TEST_F(SecurityPolicyLoopbackTest, OneFetchIsInFlightAtATimeAndItGoesOutWhileOffline)
{
    login();
    // The session counts as offline: requests through its queue wait, the
    // policy fetch does not.
    session->setOnline(false, false);
    ASSERT_FALSE(session->isOnline());

    AnswerGate gate;
    serverPolicy.beforeReply([&gate](const RecordedRequest&) { gate.wait(); });
    const std::size_t fetchesBefore = policyRequests().size();
    RequestPtr first = policies()->updateSecurityPolicy();
    ASSERT_TRUE(first);
    ASSERT_TRUE(gate.waitForArrival());
    EXPECT_FALSE(session->isOnline());
    EXPECT_EQ(policies()->updateSecurityPolicy(), first);
    const boost::weak_ptr<Request> held = first;
    gate.open();
    EXPECT_EQ(waitForFetch(std::move(first)), 200);
    EXPECT_EQ(policyRequests().size(), fetchesBefore + 1);
    EXPECT_TRUE(config->hasSavedSecurityPolicy());

    // Once it has closed, the next update is a new fetch.
    serverPolicy.beforeReply({});
    RequestPtr next = policies()->updateSecurityPolicy();
    EXPECT_TRUE(held.expired());
    EXPECT_EQ(waitForFetch(std::move(next)), 304);
    EXPECT_EQ(policyRequests().size(), fetchesBefore + 2);
}

TEST_F(SecurityPolicyLoopbackTest, AFailedFetchChangesNothingAndTheNextOneGoesOut)
{
    login();
    EXPECT_EQ(fetch(), 200);
    const PolicyFileState saved = policyFile();
    const std::string tag = config->getSecurityPolicyEtag();
    const int changes = events.changes.load();

    server.reply("GET", SecurityPolicyModel::PolicyPath, Reply::text(503, "Service Unavailable"));
    EXPECT_EQ(fetch(), 503);
    Reply cut = Reply::text(200, serverPolicy.policyJson(), {{"ETag", "\"cut\""}});
    cut.closeAfter = 10;
    server.reply("GET", SecurityPolicyModel::PolicyPath, cut);
    const std::size_t before = policyRequests().size();
    fetch();
    EXPECT_EQ(policyRequests().size(), before + 1);
    EXPECT_TRUE(policyFile() == saved);
    EXPECT_EQ(config->getSecurityPolicyEtag(), tag);
    EXPECT_EQ(events.changes.load(), changes);
}

} // namespace
