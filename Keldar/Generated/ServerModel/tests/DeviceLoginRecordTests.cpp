// The login, device and status records: the login outcome words with their
// gap, the product words, the exact key sets of the login and status
// bodies, the nested platform record and the wipe order.

#include "Keldar/Generated/ServerModel/DeviceInformation.h"
#include "Keldar/Generated/ServerModel/LoginRequest.h"
#include "Keldar/Generated/ServerModel/LoginResponse.h"
#include "Keldar/Generated/ServerModel/Platform.h"
#include "Keldar/Generated/ServerModel/StatusRequest.h"
#include "Keldar/Generated/ServerModel/StatusResponse.h"
#include "Keldar/ServerModelImpl/WipeConfirmation.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

using namespace ServerModel;

std::vector<std::string> keysOf(const JsonWrapper& record)
{
    return JsonWrapper::make(record.toString())->keyset();
}

TEST(DeviceLoginRecordTest, LoginStatusWordsKeepTheirNumbersAcrossTheGap)
{
    for (const auto& [text, value] : std::vector<std::pair<std::string, int>>{{"ERROR", 1},
                                                                             {"SUCCESS", 14},
                                                                             {"USER_DISABLED", 16},
                                                                             {"ACCOUNT_LOCKED", 7},
                                                                             {"account_locked", 0},
                                                                             {"ACCOUNT_LOCKED ", 0},
                                                                             {"", 0}}) {
        EXPECT_EQ(DeviceLoginStatusFromString(text), value) << text;
    }
    EXPECT_EQ(DeviceLoginStatusToString(DeviceLoginStatus_USER_DISABLED), "USER_DISABLED");
    EXPECT_EQ(DeviceLoginStatusToString(static_cast<DeviceLoginStatus>(15)), "");
}

TEST(DeviceLoginRecordTest, ARefusedLoginReadsItsReasonAndText)
{
    auto reply = LoginResponse::make(JsonWrapper::make(
        R"({"success": false, "loginStatus": "ACCOUNT_LOCKED", "message": "Locked by the administrator"})"));
    EXPECT_FALSE(reply->isSuccess());
    EXPECT_EQ(reply->getLoginStatus(), DeviceLoginStatus_ACCOUNT_LOCKED);
    EXPECT_EQ(reply->getMessage(), "Locked by the administrator");
    EXPECT_FALSE(reply->getCurrentUser());
    EXPECT_TRUE(reply->getGroups().empty());
    // The database id is spelt "databaseId" on the wire.
    EXPECT_EQ(LoginResponse::make(JsonWrapper::make(R"({"databaseID": "x"})"))->getDatabaseId(), "");

    auto noStatus = LoginResponse::make();
    EXPECT_FALSE(noStatus->hasLoginStatus());
    EXPECT_EQ(noStatus->getLoginStatus(), DeviceLoginStatus_None);
    noStatus->setLoginStatus(DeviceLoginStatus_None);
    EXPECT_TRUE(noStatus->hasLoginStatus());
    EXPECT_EQ(noStatus->getString("loginStatus"), "");
}

TEST(DeviceLoginRecordTest, TheBodiesHoldExactlyTheKeysSet)
{
    auto login = LoginRequest::make();
    login->setUsername("jsmith");
    login->setPassword("pw");
    login->setUniqueDeviceIdentifier("device");
    login->setInstallationId("device:install");
    login->setDeviceInformation(DeviceInformation::make());
    EXPECT_EQ(keysOf(*login), (std::vector<std::string>{"deviceInformation", "installationId", "password",
                                                         "uniqueDeviceIdentifier", "username"}));

    auto status = StatusRequest::make();
    status->setInstallID("device:install");
    status->setUniqueDeviceIdentifier("device");
    EXPECT_EQ(keysOf(*status), (std::vector<std::string>{"installID", "uniqueDeviceIdentifier"}));
}

TEST(DeviceLoginRecordTest, ProductWordsAreExact)
{
    for (const auto& [text, value] : std::vector<std::pair<std::string, int>>{
             {"VELMORDOCS", 1}, {"VELMORFORMS", 2}, {"velmorforms", 0}, {"VELMORDOCS ", 0}}) {
        auto info = DeviceInformation::make();
        info->setString("product", text);
        EXPECT_EQ(info->getProduct(), value) << text;
    }
    auto info = DeviceInformation::make();
    info->setProduct(Product_VELMORDOCS);
    EXPECT_EQ(info->getString("product"), "VELMORDOCS");
    info->setProduct(static_cast<Product>(7));
    EXPECT_TRUE(info->hasProduct());
    EXPECT_EQ(info->getString("product"), "");
}

TEST(DeviceLoginRecordTest, ThePlatformIsAViewInsideTheDeviceRecord)
{
    EXPECT_FALSE(DeviceInformation::make()->getPlatform());
    auto info = DeviceInformation::make(JsonWrapper::make(
        R"({"platform": {"id": 3, "enumName": "MAC", "enabled": true}, "totalDiskSize": 5000000000})"));
    EXPECT_EQ(info->getTotalDiskSize(), 5000000000);
    auto platform = info->getPlatform();
    ASSERT_TRUE(platform);
    EXPECT_EQ(platform->getId(), 3);
    EXPECT_EQ(platform->getEnumName(), "MAC");
    EXPECT_TRUE(platform->getEnabled());
    platform->setEnabled(false);
    EXPECT_FALSE(info->getPlatform()->getEnabled());
}

TEST(DeviceLoginRecordTest, OnlyTheWholePhraseOrdersAWipe)
{
    const std::string phrase(WIPE_CONFIRMATION_PHRASE);
    EXPECT_EQ(phrase.size(), 51u);
    auto reply = StatusResponse::make();
    reply->setWipeStatus(phrase);
    EXPECT_TRUE(isWipeConfirmation(reply->getWipeStatus()));

    std::string oneOff = phrase;
    oneOff.back() = oneOff.back() == 'X' ? 'Y' : 'X';
    std::string lowerCase = phrase;
    for (char& c : lowerCase)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& text : {oneOff, lowerCase, phrase + " ", phrase.substr(1), std::string()})
        EXPECT_FALSE(isWipeConfirmation(text)) << text;
    auto empty = StatusResponse::make(JsonWrapper::make("{}"));
    EXPECT_FALSE(empty->hasWipeStatus());
    EXPECT_FALSE(isWipeConfirmation(empty->getWipeStatus()));
}

} // namespace
