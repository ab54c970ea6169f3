#include "OSX/VelmorDocsOSX/PlatformOSX/Data/StoredCredentialsIOS.h"

#include "Keldar/Security/Crypto.h"
#include "Keldar/Security/tests/FakeKeyList.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/InstallID.h"
#include "Keldar/tests/TestApplication.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/tests/InMemoryKeychain.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

using namespace Zyr::Crypto;
using VelmorTest::InMemoryKeychain;
using VelmorTest::TestApplication;

namespace {

const std::string kKey = "ServerConfig-7-abc";

class StoredCredentialsIOSTest : public ::testing::Test {
protected:
    void SetUp() override { TestApplication::instance().setKeyList(boost::make_shared<VelmorTest::FakeKeyList>()); }
    void TearDown() override { TestApplication::instance().setKeyList({}); }

    std::vector<std::string> restartMessages() const
    {
        std::vector<std::string> messages;
        for (const auto& event : TestApplication::instance().processedEvents()) {
            if (auto restart = boost::dynamic_pointer_cast<AppEvents::NeedRestart>(event)) {
                messages.push_back(restart->getMessage());
            }
        }
        return messages;
    }

    boost::shared_ptr<InMemoryKeychain> keychain_ = boost::make_shared<InMemoryKeychain>();
    StoredCredentialsIOS credentials_{keychain_};
};

TEST_F(StoredCredentialsIOSTest, TheCacheSparesRepeatedStoreCalls)
{
    credentials_.storeCredentialsData(kKey, "value");
    credentials_.storeCredentialsData(kKey, "value");
    EXPECT_EQ(keychain_->storeCalls(), 1);
    EXPECT_EQ(credentials_.loadCredentialsData(kKey), "value");
    EXPECT_EQ(keychain_->getCalls(), 0);
    credentials_.storeCredentialsData(kKey, "changed");
    EXPECT_EQ(keychain_->storeCalls(), 2);

    // A later run reads the store once, then its cache.
    StoredCredentialsIOS later(keychain_);
    EXPECT_EQ(later.loadCredentialsData(kKey), "changed");
    EXPECT_EQ(later.loadCredentialsData(kKey), "changed");
    EXPECT_EQ(keychain_->getCalls(), 1);
}

TEST_F(StoredCredentialsIOSTest, AfterClearingALoadReadsTheStoreAgain)
{
    credentials_.storeCredentialsData(kKey, "value");
    VelmorTest::CoreLogCapture log;
    credentials_.clearCredentialsData(kKey);
    EXPECT_FALSE(keychain_->hasItem(kKey));
    EXPECT_FALSE(credentials_.loadCredentialsData(kKey));
    EXPECT_EQ(keychain_->getCalls(), 1);

    // Clearing what is not there: only the WARN line.
    credentials_.clearCredentialsData("ServerConfig-never-stored");
    const auto lines = log.onChannel("StoredCredentialsIOS");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].level, "WARN");
    EXPECT_EQ(lines[1].message, "Called removeCredentialsData for ServerConfig-never-stored");
}

TEST_F(StoredCredentialsIOSTest, DataThatIsNotUtf8ReadsAsTheEmptyTextAndIsCached)
{
    keychain_->putItem(kKey, std::string("\xff\xfe binary", 9));
    EXPECT_EQ(credentials_.loadCredentialsData(kKey), "");
    EXPECT_EQ(credentials_.loadCredentialsData(kKey), "");
    EXPECT_EQ(keychain_->getCalls(), 1);
}

TEST_F(StoredCredentialsIOSTest, AFailedFirstStoreAsksForARestartAndAFailedCachedStoreDoesNot)
{
    VelmorTest::useShippedResources();
    keychain_->failStoresWith(KeychainAccess::InternalComponent);
    VelmorTest::CoreLogCapture log;
    credentials_.storeCredentialsData(kKey, "first");
    EXPECT_EQ(restartMessages(),
              (std::vector<std::string>{"VelmorDocs cannot reach the system keyring and needs to restart. "
                                        "Error code -2070"}));
    EXPECT_EQ(log.matching("storeCredentialsData: Error accessing keychain: key=" + kKey + ", error=-2070").size(), 1u);
    // The failed value was not cached.
    EXPECT_FALSE(credentials_.loadCredentialsData(kKey));

    keychain_->failStoresWith(KeychainAccess::Success);
    keychain_->putItem("ServerConfig-cached", "old");
    ASSERT_EQ(credentials_.loadCredentialsData("ServerConfig-cached"), "old");
    keychain_->failStoresWith(KeychainAccess::InternalComponent);
    credentials_.storeCredentialsData("ServerConfig-cached", "new");
    EXPECT_EQ(restartMessages().size(), 1u);
    EXPECT_EQ(credentials_.loadCredentialsData("ServerConfig-cached"), "new");
}

TEST_F(StoredCredentialsIOSTest, ALockedStoreIsReportedOnItsOwnChannelAndReturnedDataIsStillUsed)
{
    keychain_->putItem(kKey, "value");
    keychain_->failGetsWith(KeychainAccess::InteractionNotAllowed);
    VelmorTest::CoreLogCapture log;
    EXPECT_EQ(credentials_.loadCredentialsData(kKey), "value");
    EXPECT_EQ(log.matching("getDeviceEncryptedKeyFileKey: Error accessing keychain: -25308").size(), 1u);
    const auto locked = log.onChannel("getDeviceEncryptedKeyFileKey");
    ASSERT_EQ(locked.size(), 1u);
    EXPECT_EQ(locked[0].message, "Can't access the keychain while the device is locked");
    EXPECT_EQ(log.matching("Logging Stack Trace: ").size(), 1u);
}

TEST_F(StoredCredentialsIOSTest, OlderItemsBecomeARecordOfWhatIsThere)
{
    EXPECT_FALSE(credentials_.loadVersion33Credentials());

    const AesKey keyFileKey = generateKey("legacy key-file key");
    keychain_->putItem("keyfilekey", std::string(reinterpret_cast<const char*>(keyFileKey.data()), AesKey::SIZE));
    keychain_->putItem("hashusername", "too short");
    VelmorTest::CoreLogCapture log;
    const auto data = credentials_.loadVersion33Credentials();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->keyset(), (std::vector<std::string>{"PasswordEncryptedKeyFileKeyBase64"}));
    EXPECT_TRUE(*data->getPasswordEncryptedKeyFileKey() == keyFileKey);
    EXPECT_EQ(log.matching("Stored key was 9 bytes, which is not the 32 we expected.").size(), 1u);
}

TEST_F(StoredCredentialsIOSTest, UserNamesThatDifferInCaseHashAlikeByUnicodeRules)
{
    const std::string device = InstallID::sharedInstance().getDevicePart();
    EXPECT_TRUE(credentials_.generateUsernameHash("ALICE") == credentials_.generateUsernameHash("alice"));
    EXPECT_TRUE(credentials_.generateUsernameHash("ÜNAL") == credentials_.generateUsernameHash("ünal"));
    EXPECT_TRUE(credentials_.generateUsernameHash("ÜNAL") == generateKey("ünal" + device));
    // No language's special rules: a dotted capital I lower-cases the same
    // whatever the process locale.
    EXPECT_TRUE(credentials_.generateUsernameHash("IRMA") == generateKey("irma" + device));
}

} // namespace
