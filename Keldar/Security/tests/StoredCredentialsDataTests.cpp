#include "Keldar/Security/StoredCredentialsData.h"

#include "Keldar/Security/Crypto.h"
#include "Keldar/Security/tests/FakeKeyList.h"
#include "Keldar/InstallID.h"
#include "Keldar/tests/TestApplication.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

using namespace Zyr::Crypto;
using VelmorTest::TestApplication;

namespace {

class StoredCredentialsDataTest : public ::testing::Test {
protected:
    void SetUp() override { TestApplication::instance().setKeyList(boost::make_shared<VelmorTest::FakeKeyList>()); }
    void TearDown() override { TestApplication::instance().setKeyList({}); }

    static StoredCredentialsDataPtr fullRecord()
    {
        auto data = StoredCredentialsData::make();
        data->setPasswordEncryptedKeyFileKey(generateKey("password-wrapped"));
        data->setDeviceEncryptedKeyFileKey(generateKey("device-wrapped"));
        data->setPasswordHash(generateKey("password-hash"));
        data->setUsernameHash(generateKey("username-hash"));
        data->setUsername("alice");
        data->setPassword("pw");
        data->setSessionID("session");
        data->setSessionExpiry(1234567890123LL);
        return data;
    }
};

TEST_F(StoredCredentialsDataTest, AnEmptyRecordSurvivesTheStoredForm)
{
    const auto read = StoredCredentialsData::make(StoredCredentialsData::make()->getEncryptedString());
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->keyset().empty());
}

TEST_F(StoredCredentialsDataTest, AFullRecordSurvivesTheStoredFormUnchanged)
{
    const auto data = fullRecord();
    const std::string stored = data->getEncryptedString();
    EXPECT_EQ(stored.find("alice"), std::string::npos);
    const auto read = StoredCredentialsData::make(stored);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->getRawObjectCopy(), data->getRawObjectCopy());
    EXPECT_EQ(read->keyset().size(), 8u);
    EXPECT_EQ(read->valueType(StoredCredentialsData::SESSION_EXPIRY), data->valueType(StoredCredentialsData::SESSION_EXPIRY));
    EXPECT_EQ(read->getInt64_t("SessionExpiry"), 1234567890123LL);
    EXPECT_TRUE(*read->getPasswordEncryptedKeyFileKey() == generateKey("password-wrapped"));
}

TEST_F(StoredCredentialsDataTest, ARecordStoredUnderAnEarlierInstallIdentityReadsAsNull)
{
    auto& installID = InstallID::sharedInstance();
    const std::string stored = fullRecord()->getEncryptedString();
    installID.refresh();
    VelmorTest::CoreLogCapture log;
    EXPECT_FALSE(StoredCredentialsData::make(stored));
    const auto lines = log.matching("Could not parse decrypted json for credentials data, it was probably not "
                                    "encrypted with the same key. Returning null.");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].channel, "StoredCredentialsData");
}

TEST_F(StoredCredentialsDataTest, AnEmptyDeviceEntryIsPresentButReadsAsNoKey)
{
    auto data = StoredCredentialsData::make();
    data->setDeviceEncryptedKeyFileKeyBase64("");
    EXPECT_TRUE(data->hasDeviceEncryptedKeyFileKeyBase64());
    EXPECT_FALSE(data->getDeviceEncryptedKeyFileKey());
    EXPECT_FALSE(data->getPasswordEncryptedKeyFileKey());
}

TEST_F(StoredCredentialsDataTest, RemovingCredentialsKeepsOnlyTheWrappedKeys)
{
    auto data = fullRecord();
    data->removeCredentials();
    EXPECT_EQ(data->keyset(), (std::vector<std::string>{"DeviceEncryptedKeyFileKeyBase64",
                                                         "PasswordEncryptedKeyFileKeyBase64"}));
}

TEST_F(StoredCredentialsDataTest, AHashIsStoredAsTheBase64OfItsBytes)
{
    auto data = StoredCredentialsData::make();
    const AesKey hash = generateKey("anything");
    data->setUsernameHash(hash);
    EXPECT_EQ(data->getUsernameHashBase64(), encodeKeyBase64(hash));
    EXPECT_EQ(data->getUsernameHashBase64().size(), 44u);
}

} // namespace
