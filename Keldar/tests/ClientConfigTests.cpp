#include "Keldar/ClientConfig.h"

#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Data/Legacy/tests/LegacyArchiveWriter.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Security/tests/FakeKeyList.h"
#include "Keldar/Security/tests/InMemoryStoredCredentials.h"
#include "Keldar/Workflow/ConfigStatus.h"
#include "Keldar/tests/TestApplication.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/ServerAddress.h"
#include "TestSupport/FileSizeLimit.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <memory>
#include <mutex>

using VelmorTest::TestApplication;

namespace {

constexpr const char* kA = "https://a.example.com";
constexpr const char* kB = "https://b.example.com";

class ClientConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApplication::instance().setClientConfig(config_);
        TestApplication::instance().setKeyList(boost::make_shared<VelmorTest::FakeKeyList>());
        TestApplication::instance().setStoredCredentials(credentials_);
        // The handler runs on a worker and may still run after a test that
        // did not wait for its events has ended: it owns what it touches.
        EventBus::sharedInstance().subscribe(
            [seen = seen_](const EventPtr&) {
                // What the file held when the event arrived.
                const auto saved = onDisk();
                std::lock_guard<std::mutex> lock(seen->mutex);
                seen->urls.push_back(saved->getString("CurrentServerUrl"));
            },
            kHandler, typeid(ConfigStatus::ConfigSet));
    }
    void TearDown() override
    {
        EventBus::sharedInstance().unsubscribe(kHandler);
        TestApplication::instance().setStoredCredentials({});
        TestApplication::instance().setKeyList({});
        TestApplication::instance().setClientConfig({});
    }

    static ServerConfigPtr makeFor(const std::string& url) { return ServerConfig::make(ServerAddress::make(url)); }

    static std::string savedText()
    {
        return LocalStorage()
            .openRead(ClientConfig::getClientConfigFilePath(), Zyr::Crypto::DeviceConfig)
            ->readToString();
    }
    static JsonWrapperPtr onDisk()
    {
        auto json = JsonWrapper::make();
        json->load(ClientConfig::getClientConfigFilePath(), Zyr::Crypto::DeviceConfig);
        return json;
    }

    std::vector<std::string> configSetUrls(std::size_t atLeast)
    {
        EXPECT_TRUE(VelmorTest::waitUntil(
            [&] {
                std::lock_guard<std::mutex> lock(seen_->mutex);
                return seen_->urls.size() >= atLeast;
            },
            std::chrono::seconds(20)));
        std::lock_guard<std::mutex> lock(seen_->mutex);
        return seen_->urls;
    }

    static constexpr HandlerId kHandler = 0x19c0f19;
    const ClientConfigPtr config_ = boost::make_shared<ClientConfig>();
    const boost::shared_ptr<VelmorTest::InMemoryStoredCredentials> credentials_
        = boost::make_shared<VelmorTest::InMemoryStoredCredentials>();
    struct SeenEvents {
        std::mutex mutex;
        std::vector<std::string> urls;
    };
    const std::shared_ptr<SeenEvents> seen_ = std::make_shared<SeenEvents>();
};

TEST_F(ClientConfigTest, TheFileIsPrettyJsonWithServersInByteOrderOfTheirUrl)
{
    // Texts as stored, whatever an address would make of their case.
    for (const char* url : {"https://b.example.com", "https://B.example.com", "https://a.example.com"}) {
        const auto server = boost::make_shared<ServerConfig>();
        server->setUrl(url);
        config_->setServerConfig(server);
    }
    config_->setServerConfig(boost::make_shared<ServerConfig>()); // no URL: not stored
    config_->save();

    const std::string text = savedText();
    EXPECT_NE(text.find("\n    \"serverConfigs\": {\n"), std::string::npos) << text;
    const auto upperB = text.find("\"https://B.example.com\": {");
    const auto lowerA = text.find("\"https://a.example.com\": {");
    const auto lowerB = text.find("\"https://b.example.com\": {");
    ASSERT_NE(upperB, std::string::npos);
    EXPECT_LT(upperB, lowerA);
    EXPECT_LT(lowerA, lowerB);

    std::vector<std::string> urls;
    for (const ServerConfigPtr& stored : config_->getAllServerConfigs()) {
        urls.push_back(stored->getUrl());
        EXPECT_FALSE(stored->get_UUID().empty());
    }
    EXPECT_EQ(urls, (std::vector<std::string>{"https://B.example.com", kA, kB}));
}

TEST_F(ClientConfigTest, SwitchingServersWipesWithThreeFalseFlagsBeforeSavingAndAnnouncing)
{
    config_->setCurrentServerConfig(makeFor(kA), true);
    EXPECT_TRUE(TestApplication::instance().wipeCalls().empty());
    EXPECT_EQ(configSetUrls(1), std::vector<std::string>{kA});

    const ServerConfigPtr b = makeFor(kB);
    b->setSecurityPolicyEtag("etag-of-b");
    std::string fileAtWipe;
    TestApplication::instance().onWipe = [&] { fileAtWipe = onDisk()->getString("CurrentServerUrl"); };
    VelmorTest::CoreLogCapture log;
    config_->setCurrentServerConfig(b, true);
    TestApplication::instance().onWipe = nullptr;

    const auto wipes = TestApplication::instance().wipeCalls();
    ASSERT_EQ(wipes.size(), 1u);
    EXPECT_FALSE(wipes[0].removeConfiguration);
    EXPECT_FALSE(wipes[0].exit);
    EXPECT_FALSE(wipes[0].logOut);
    EXPECT_EQ(fileAtWipe, kA);
    const auto warned = log.matching("Clearing current server data as server has changed from");
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_EQ(warned[0].level, "WARN");
    EXPECT_EQ(warned[0].channel, "ClientConfig");
    EXPECT_EQ(warned[0].message,
              "Clearing current server data as server has changed from https://a.example.com to https://b.example.com");

    EXPECT_EQ(configSetUrls(2), (std::vector<std::string>{kA, kB}));
    EXPECT_EQ(config_->getCurrentServerConfig(), b);
    EXPECT_EQ(onDisk()->getString("CurrentServerUrl"), kB);
}

TEST_F(ClientConfigTest, TheSwitchWarningShowsNoUserInformation)
{
    config_->setCurrentServerConfig(makeFor("https://alice:s3cret@a.example.com"), true);
    VelmorTest::CoreLogCapture log;
    config_->setCurrentServerConfig(makeFor("https://bob:pa55@b.example.com/docs"), true);
    const auto warned = log.matching("Clearing current server data as server has changed from");
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_EQ(warned[0].message, "Clearing current server data as server has changed from https://***@a.example.com "
                                 "to https://***@b.example.com/docs");
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.line.find("s3cret"), std::string::npos) << line.line;
        EXPECT_EQ(line.line.find("pa55"), std::string::npos) << line.line;
    }
}

TEST_F(ClientConfigTest, TheStoredCopyOfANewServerKeepsNoStaleEtag)
{
    config_->setCurrentServerConfig(makeFor(kA), false);
    const ServerConfigPtr b = makeFor(kB);
    b->setSecurityPolicyEtag("etag-of-b");
    config_->setCurrentServerConfig(b, false);

    EXPECT_TRUE(TestApplication::instance().wipeCalls().empty());
    EXPECT_EQ(b->getSecurityPolicyEtag(), "");
    const JsonWrapperPtr saved = onDisk()->getSubObject("serverConfigs")->getSubObject(kB);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->getString("SecurityPolicyEtag"), "");
}

TEST_F(ClientConfigTest, MakingTheCurrentServerCurrentAgainSavesAndAnnouncesAgain)
{
    const ServerConfigPtr a = makeFor(kA);
    a->setSecurityPolicyEtag("kept");
    config_->setCurrentServerConfig(a, true);
    config_->setCurrentServerConfig(a, true);
    EXPECT_EQ(configSetUrls(2), (std::vector<std::string>{kA, kA}));
    EXPECT_TRUE(TestApplication::instance().wipeCalls().empty());
    EXPECT_EQ(a->getSecurityPolicyEtag(), "kept");
}

TEST_F(ClientConfigTest, AConfigurationWithoutUrlIsMadeCurrentButNeverStored)
{
    const auto none = boost::make_shared<ServerConfig>();
    config_->setCurrentServerConfig(none, true);

    EXPECT_EQ(configSetUrls(1), std::vector<std::string>{""});
    EXPECT_TRUE(config_->hasCurrentServerUrl());
    EXPECT_EQ(config_->getCurrentServerConfig(), none);
    EXPECT_TRUE(config_->getAllServerConfigs().empty());
    EXPECT_FALSE(onDisk()->getSubObject("serverConfigs"));
}

TEST_F(ClientConfigTest, EveryLookUpIsANewObjectButTheCurrentOneIsCached)
{
    EXPECT_FALSE(config_->getServerConfig(kA));
    EXPECT_TRUE(config_->hasKey("serverConfigs")); // left behind, empty

    config_->setServerConfig(makeFor(kA));
    const ServerConfigPtr first = config_->getServerConfig(kA);
    const ServerConfigPtr second = config_->getServerConfig(kA);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    first->setName("changed");
    EXPECT_EQ(second->getName(), kA);

    EXPECT_FALSE(config_->getCurrentServerConfig());
    config_->setCurrentServerUrl(kA);
    const ServerConfigPtr current = config_->getCurrentServerConfig();
    ASSERT_TRUE(current);
    EXPECT_EQ(config_->getCurrentServerConfig(), current);

    // A current URL without a stored member answers empty, every time.
    const ClientConfigPtr other = boost::make_shared<ClientConfig>();
    other->setCurrentServerUrl(kB);
    EXPECT_FALSE(other->getCurrentServerConfig());
    other->setServerConfig(makeFor(kB));
    EXPECT_TRUE(other->getCurrentServerConfig());
}

TEST_F(ClientConfigTest, AStoredServerThatIsNotAnObjectFailsTheLookUp)
{
    config_->getOrCreateRawSubObject("serverConfigs")->emplace(kA, "text");
    EXPECT_ANY_THROW(config_->getServerConfig(kA));
    EXPECT_ANY_THROW(config_->getAllServerConfigs());
}

TEST_F(ClientConfigTest, TheSmallerPropertiesReadWhatWasSet)
{
    EXPECT_FALSE(config_->hasPushToken());
    config_->setPushToken("push");
    EXPECT_EQ(config_->getPushToken(), "push");
    EXPECT_TRUE(config_->removePushToken());
    EXPECT_FALSE(config_->isExternalAutoConfigured());
    config_->setExternalAutoConfigured(true);
    EXPECT_TRUE(config_->isExternalAutoConfigured());
    config_->setCurrentServerUrl(kA);
    EXPECT_TRUE(config_->removeCurrentServerUrl());
    EXPECT_FALSE(config_->removeCurrentServerUrl());
}

TEST_F(ClientConfigTest, AFailedWriteIsLoggedAndReportedToTheCaller)
{
    EXPECT_TRUE(config_->save());
    boost::filesystem::remove(ClientConfig::getClientConfigFilePath());
    boost::filesystem::create_directories(ClientConfig::getClientConfigFilePath());
    VelmorTest::CoreLogCapture log;
    EXPECT_FALSE(config_->save());
    EXPECT_EQ(log.matching("Failed to write config file to " + ClientConfig::getClientConfigFilePath().string()).size(),
              1u);
}

// The start-up paths: which file is read, imported or left alone.
class ClientConfigLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApplication::instance().setKeyList(boost::make_shared<VelmorTest::FakeKeyList>());
        TestApplication::instance().setStoredCredentials(credentials_);
        boost::filesystem::create_directories(DataPaths::getConfigPath());
    }
    void TearDown() override
    {
        TestApplication::instance().setStoredCredentials({});
        TestApplication::instance().setKeyList({});
        TestApplication::instance().setClientConfig({});
    }

    static void writeV2()
    {
        LegacyWriter::writeClientConfig<1, 5>(ClientConfig::getV2ClientConfigFilePath(), Zyr::Crypto::DeviceConfig,
                                              LegacyWriter::ServerValues());
    }
    static void writeV1()
    {
        LegacyWriter::writeClientConfig<1, 5>(ClientConfig::getV1ClientConfigFilePath(), Zyr::Crypto::Unencrypted,
                                              LegacyWriter::ServerValues());
    }

    const boost::shared_ptr<VelmorTest::InMemoryStoredCredentials> credentials_
        = boost::make_shared<VelmorTest::InMemoryStoredCredentials>();
};

TEST_F(ClientConfigLoadTest, WithoutAnyFileItIsAFirstRunAndNothingLoads)
{
    EXPECT_TRUE(ClientConfig::isFirstRun());
    EXPECT_FALSE(ClientConfig::load());
}

TEST_F(ClientConfigLoadTest, TheSavedFileIsWhatLoads)
{
    const auto saved = boost::make_shared<ClientConfig>();
    saved->setCurrentServerUrl(kA);
    saved->save();
    EXPECT_FALSE(ClientConfig::isFirstRun());
    const ClientConfigPtr loaded = ClientConfig::load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->getCurrentServerUrl(), kA);
}

TEST_F(ClientConfigLoadTest, AFileThatDoesNotReadReachesTheCaller)
{
    VelmorTest::writeFile(ClientConfig::getClientConfigFilePath(), "not encrypted JSON");
    EXPECT_ANY_THROW(ClientConfig::load());
}

TEST_F(ClientConfigLoadTest, TheSecondFormatIsImportedOnceAndRemoved)
{
    writeV2();
    LegacyWriter::writeLastOnline(DataPaths::getConfigPath() / "LastOnline.txt", 1700000000000);
    EXPECT_TRUE(ClientConfig::isFirstRun());

    const ClientConfigPtr imported = ClientConfig::load();
    ASSERT_TRUE(imported);
    const ServerConfigPtr current = imported->getCurrentServerConfig();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->getUrl(), "https://velmor.example.com:8443/docs");
    EXPECT_FALSE(current->get_UUID().empty());
    EXPECT_TRUE(boost::filesystem::exists(ClientConfig::getClientConfigFilePath()));
    EXPECT_TRUE(boost::filesystem::exists(DataStoreImpl::getBasePath("db-1234") / "securityPolicy2.json"));
    EXPECT_FALSE(boost::filesystem::exists(ClientConfig::getV2ClientConfigFilePath()));
    EXPECT_TRUE(boost::filesystem::exists(DataPaths::getConfigPath() / "LastOnline.txt"));

    const ClientConfigPtr reloaded = ClientConfig::load();
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->getCurrentServerUrl(), current->getUrl());
    EXPECT_TRUE(reloaded->getCurrentServerConfig()->getSecurityPolicy()->isServerPolicy());
}

TEST_F(ClientConfigLoadTest, OnlyTheNewerOfTwoArchivesIsImported)
{
    writeV2();
    writeV1();
    ASSERT_TRUE(ClientConfig::load());
    EXPECT_FALSE(boost::filesystem::exists(ClientConfig::getV2ClientConfigFilePath()));
    EXPECT_TRUE(boost::filesystem::exists(ClientConfig::getV1ClientConfigFilePath()));
    EXPECT_FALSE(ClientConfig::migrateIfNecessary());
}

TEST_F(ClientConfigLoadTest, AFailedImportOfTheSecondFormatFallsBackToTheFirst)
{
    VelmorTest::writeFile(ClientConfig::getV2ClientConfigFilePath(), "broken");
    writeV1();
    VelmorTest::CoreLogCapture log;
    const ClientConfigPtr imported = ClientConfig::migrateIfNecessary();
    ASSERT_TRUE(imported);
    EXPECT_EQ(log.matching("Could not convert legacy configuration").size(), 1u);
    EXPECT_EQ(imported->getCurrentServerUrl(), "https://velmor.example.com:8443/docs");
    EXPECT_TRUE(boost::filesystem::exists(ClientConfig::getV2ClientConfigFilePath()));
    EXPECT_FALSE(boost::filesystem::exists(ClientConfig::getV1ClientConfigFilePath()));
}

TEST_F(ClientConfigLoadTest, AnImportThatCannotBeWrittenKeepsTheArchiveForTheNextStart)
{
    writeV2();
    const std::string archive = VelmorTest::readFile(ClientConfig::getV2ClientConfigFilePath());
    {
        VelmorTest::CoreLogCapture log;
        ClientConfigPtr imported;
        {
            VelmorTest::FileSizeLimit limit(64);
            ASSERT_TRUE(limit.ok());
            imported = ClientConfig::migrateIfNecessary();
        }
        EXPECT_FALSE(imported);
        EXPECT_EQ(log.matching("Error migrating client config from " + ClientConfig::getV2ClientConfigFilePath().string())
                      .size(),
                  1u);
    }
    EXPECT_EQ(VelmorTest::readFile(ClientConfig::getV2ClientConfigFilePath()), archive);
    EXPECT_FALSE(boost::filesystem::exists(ClientConfig::getClientConfigFilePath()));

    // With room on the disk again the next start imports it.
    const ClientConfigPtr imported = ClientConfig::load();
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->getCurrentServerUrl(), "https://velmor.example.com:8443/docs");
    EXPECT_FALSE(boost::filesystem::exists(ClientConfig::getV2ClientConfigFilePath()));
    const ClientConfigPtr reloaded = ClientConfig::load();
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->getCurrentServerUrl(), "https://velmor.example.com:8443/docs");
}

TEST_F(ClientConfigLoadTest, CredentialsOfTheOldestLayoutMoveToTheImportedServer)
{
    const auto old = StoredCredentialsData::make();
    old->setPasswordHashBase64("aGFzaA==");
    credentials_->version33 = old;
    writeV2();
    const ClientConfigPtr imported = ClientConfig::load();
    ASSERT_TRUE(imported);
    const StoredCredentialsDataPtr moved = credentials_->loadCredentialsData(imported->getCurrentServerConfig());
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->getPasswordHashBase64(), "aGFzaA==");
}

} // namespace
