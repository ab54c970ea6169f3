// The security-policy fetch end to end: a session logged in by the real
// token controller over the platform's transport to the loopback device-API
// server, whose policy endpoint answers with ETags and 304s; the policy
// file, the configuration and the stored credentials in the scratch data
// folder.

#include "Keldar/ClientConfig.h"
#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Security/Crypto.h"
#include "Keldar/Security/KeyListImpl.h"
#include "Keldar/Security/StoredCredentialsData.h"
#include "Keldar/Security/tests/InMemoryStoredCredentials.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/ServerModelImpl/SecurityPolicyController.h"
#include "Keldar/ServerModelImpl/tests/PolicyChangedEvents.h"
#include "Keldar/tests/TestApplication.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/LoopbackSession.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/TransportTestSupport.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "Ostrum/Task/tests/ManualScheduler.h"
#include "Ostrum/VersionNumber.h"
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

// The loopback session with its configuration's policy as the current one,
// as a real session's.
class PolicyLoopbackSession : public LoopbackSession {
public:
    using LoopbackSession::LoopbackSession;
    SecurityPolicyConstPtr getSecurityPolicy() const override { return getConfig()->getSecurityPolicy(); }
};

class SecurityPolicyLoopbackTest : public ::testing::Test, public TransportTest {
protected:
    SecurityPolicyLoopbackTest()
    {
        for (const char* channel : {"Server", "SecurityPolicyController", "AuthTokenController"})
            Zyr::ChannelContainer::GetChannel(channel)->SetThreshold(Zyr::Channel::DEBUG);
        app.setStoredCredentials(stored);
        app.setKeyList(keyList);
        model.addUser("alice", kPolicyTestPassword);
        config->setDatabaseID(DeviceApiModel::databaseIdFor("alice"));
        clientConfig->setCurrentServerConfig(config);
        app.setClientConfig(clientConfig);
        policySession->setConfig(config);
        policySession->setServerVersionNumber(VersionNumber::read("9.0.0.0"));
        policySession->setMiddlewareTokenController(tokens);
        policySession->securityPolicyController
            = boost::make_shared<ServerModel::SecurityPolicyController>(policySession);
        app.setServer(policySession);
    }

    ~SecurityPolicyLoopbackTest() override
    {
        pumpMainLoopUntil([this] { return !tokens->isLoggingIn(); });
        drainNamedQueues();
        app.setServer({});
    }

    ServerModel::SecurityPolicyControllerPtr policies() const { return policySession->getSecurityPolicyController(); }

    // Opens a session and stores the credentials as an online login does,
    // then fetches the first policy.
    void login()
    {
        tokens->getToken()->setCredentials(Credentials("alice", kPolicyTestPassword));
        tokens->tryValidateOnline();
        ASSERT_TRUE(pumpMainLoopUntil([&] { return !tokens->isLoggingIn(); }, 30s));
        ASSERT_FALSE(tokens->getToken()->getSessionID().empty());
        settle();
        waitForFetch(policies()->updateSecurityPolicy());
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
        return requestsTo("GET", SecurityPolicyModel::PolicyPath);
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
    boost::shared_ptr<PolicyLoopbackSession> policySession = boost::make_shared<PolicyLoopbackSession>(server.url());
    AuthTokenControllerPtr tokens = boost::make_shared<AuthTokenController>(policySession, scheduler);
};

TEST_F(SecurityPolicyLoopbackTest, TheFirstPolicyIsSavedWithItsTagAndARefreshAskingWithItChangesNothing)
{
    ASSERT_FALSE(config->hasSavedSecurityPolicy());
    login();
    const auto first = policyRequests();
    ASSERT_FALSE(first.empty());
    EXPECT_FALSE(first[0].hasHeader("If-None-Match"));
    EXPECT_EQ(first[0].header("Cookie").value_or(""),
              "JSESSIONID=" + tokens->getToken()->getSessionID());

    // Saved where the data store's folder is, with its tag in the client
    // configuration's file.
    EXPECT_EQ(config->getSecurityPolicyPath(),
              DataStoreImpl::getBasePath(DeviceApiModel::databaseIdFor("alice")) / "securityPolicy2.json");
    ASSERT_TRUE(config->hasSavedSecurityPolicy());
    EXPECT_EQ(config->getSecurityPolicyEtag(), serverPolicy.etag());
    EXPECT_TRUE(storedPolicy()->isServerPolicy());
    EXPECT_EQ(storedPolicy()->getBackgroundLogoutTimeMinutes(), 15);
    EXPECT_TRUE(config->getSecurityPolicy()->equals(storedPolicy()));
    // What the next start reads: the tag from "ClientConfig.json", the
    // policy from its file.
    const ClientConfigPtr onDisk = ClientConfig::load();
    ASSERT_TRUE(onDisk);
    const ServerConfigPtr reloaded = onDisk->getServerConfig(config->getUrl());
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->getSecurityPolicyEtag(), serverPolicy.etag());
    EXPECT_TRUE(reloaded->getSecurityPolicy()->equals(storedPolicy()));
    EXPECT_EQ(events.changes.load(), 1);
    EXPECT_EQ(log.matching("Got new security policy: Security Policy: {").size(), 1u);

    // The refresh names the tag; the 304 leaves everything as it was.
    const PolicyFileState saved = policyFile();
    const int storesBefore = stored->stores.load();
    const std::size_t notModifiedBefore = log.matching("Server responded not modified to security policy request.").size();
    EXPECT_EQ(fetch(), 304);
    const auto second = policyRequests();
    ASSERT_EQ(second.size(), first.size() + 1);
    EXPECT_EQ(second.back().header("If-None-Match").value_or(""), serverPolicy.etag());
    EXPECT_EQ(log.matching("Server responded not modified to security policy request.").size(),
              notModifiedBefore + 1);
    EXPECT_EQ(events.changes.load(), 1);
    EXPECT_TRUE(policyFile() == saved);
    EXPECT_EQ(config->getSecurityPolicyEtag(), serverPolicy.etag());
    EXPECT_EQ(stored->stores.load(), storesBefore);
}

TEST_F(SecurityPolicyLoopbackTest, AChangedPolicyIsSavedAnnouncedAndStoresCredentialsOnlyForSignInSettings)
{
    login();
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
    EXPECT_TRUE(policySession->getSecurityPolicy()->getAllowPrint());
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
    EXPECT_TRUE(policySession->getSecurityPolicy()->getAllowDeviceEncryption());
    EXPECT_EQ(config->getSecurityPolicyEtag(), serverPolicy.etag());
    EXPECT_EQ(events.changes.load(), changes + 1);
}

TEST_F(SecurityPolicyLoopbackTest, TheFirstServerPolicyTurnsEncryptionOffAsSent)
{
    serverPolicy.setMember("allowDeviceEncryption", "false");
    login();
    EXPECT_FALSE(storedPolicy()->getAllowDeviceEncryption());
    EXPECT_FALSE(policySession->getSecurityPolicy()->getAllowDeviceEncryption());
    EXPECT_EQ(log.matching("Saving new encryption setting: false").size(), 1u);
    EXPECT_TRUE(log.matching("Ignoring new encryption setting").empty());
}

TEST_F(SecurityPolicyLoopbackTest, OneFetchIsInFlightAtATimeAndItGoesOutWhileOffline)
{
    login();
    // The session counts as offline; the fetch does not go through its
    // queue and is sent all the same.
    policySession->online = false;
    serverPolicy.setMember("allowPrint", "true");

    AnswerGate gate;
    serverPolicy.beforeReply([&gate](const RecordedRequest&) { gate.wait(); });
    const std::size_t fetchesBefore = policyRequests().size();
    RequestPtr first = policies()->updateSecurityPolicy();
    ASSERT_TRUE(first);
    ASSERT_TRUE(gate.waitForArrival());
    EXPECT_EQ(policies()->updateSecurityPolicy(), first);
    const boost::weak_ptr<Request> held = first;
    gate.open();
    EXPECT_EQ(waitForFetch(std::move(first)), 200);
    EXPECT_EQ(policyRequests().size(), fetchesBefore + 1);
    EXPECT_TRUE(policySession->getSecurityPolicy()->getAllowPrint());

    // Once it has closed, the next update is a new fetch.
    serverPolicy.beforeReply({});
    RequestPtr next = policies()->updateSecurityPolicy();
    EXPECT_TRUE(held.expired());
    EXPECT_EQ(waitForFetch(std::move(next)), 304);
    EXPECT_EQ(policyRequests().size(), fetchesBefore + 2);
    EXPECT_TRUE(policySession->enqueued().empty());
}

TEST_F(SecurityPolicyLoopbackTest, AFailedFetchChangesNothingAndTheNextOneGoesOut)
{
    login();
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
