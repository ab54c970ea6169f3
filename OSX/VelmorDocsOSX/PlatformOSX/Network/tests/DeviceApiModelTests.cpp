#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/TransportTestSupport.h"
#include "TestSupport/Loopback/DeviceApiModel.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using namespace VelmorTest;
using namespace std::chrono_literals;

class DeviceApiModelTest : public ::testing::Test, public TransportTest {
protected:
    DeviceApiModelTest()
    {
        model.addUser("alice", "s3cret");
        server.route("GET", "/device/private", model.requireSession([](const RecordedRequest&) {
            return Reply::text(200, "private");
        }));
    }

    nlohmann::json login(const std::string& user, const std::string& password)
    {
        auto request = makeRequest(DeviceApiModel::LoginPath);
        request->setJsonPostDataInMemory(nlohmann::json{{"username", user},
                                                        {"password", password},
                                                        {"installationId", "install-1"},
                                                        {"uniqueDeviceIdentifier", "device-1"}}
                                             .dump());
        const auto [code, body] = exchange(request);
        EXPECT_EQ(code, 200) << request->getErrorMessage();
        return nlohmann::json::parse(body);
    }

    int getPrivate(const std::string& cookie)
    {
        auto request = makeRequest("/device/private");
        if (!cookie.empty())
            request->addRequestHeader("Cookie", cookie);
        return exchange(request).first;
    }

    DeviceApiModel model{server};
};

TEST_F(DeviceApiModelTest, ALoginOpensASessionThatGuardedRoutesAccept)
{
    const auto reply = login("alice", "s3cret");
    EXPECT_TRUE(reply["success"].get<bool>());
    const std::string session = reply["sessionId"].get<std::string>();
    EXPECT_FALSE(session.empty());
    EXPECT_EQ(reply["deviceKey"], model.deviceKeyFor("alice", "device-1"));
    EXPECT_EQ(reply["ttl"].get<std::int64_t>(), 600000);
    for (const char* key : {"serverName", "userName", "tenantName", "serverLoginName", "currentUser", "databaseId",
                            "forceSecurityPolicyUpdate"})
        EXPECT_TRUE(reply.contains(key)) << key;
    // Stable per user and device, new session every time.
    const auto again = login("alice", "s3cret");
    EXPECT_EQ(again["deviceKey"], reply["deviceKey"]);
    EXPECT_NE(again["sessionId"], reply["sessionId"]);

    EXPECT_EQ(getPrivate("JSESSIONID=" + session), 200);
    EXPECT_EQ(getPrivate(""), 401);
    EXPECT_EQ(getPrivate("JSESSIONID=not-a-session"), 401);
}

TEST_F(DeviceApiModelTest, EveryLoginNamesTheServersOneDatabase)
{
    model.addUser("bob", "other");
    EXPECT_EQ(login("alice", "s3cret")["databaseId"], DeviceApiModel::DatabaseId);
    EXPECT_EQ(login("alice", "s3cret")["databaseId"], DeviceApiModel::DatabaseId);
    EXPECT_EQ(login("bob", "other")["databaseId"], DeviceApiModel::DatabaseId);
}

TEST_F(DeviceApiModelTest, ASessionEndsAfterItsTtl)
{
    model.setSessionTtl(3s);
    const std::string session = login("alice", "s3cret")["sessionId"].get<std::string>();
    EXPECT_EQ(getPrivate("JSESSIONID=" + session), 200);
    EXPECT_TRUE(waitUntil([&] { return !model.isSessionLive(session); }));
    EXPECT_EQ(getPrivate("JSESSIONID=" + session), 401);
}

TEST_F(DeviceApiModelTest, RefusedLoginsSayWhy)
{
    const auto wrong = login("alice", "wrong");
    EXPECT_FALSE(wrong["success"].get<bool>());
    EXPECT_EQ(wrong["loginStatus"], "AUTHENTICATION_FAILED");
    EXPECT_FALSE(wrong.contains("sessionId"));

    model.scriptLoginFailure("ACCOUNT_LOCKED", "Locked by the administrator");
    const auto locked = login("alice", "s3cret");
    EXPECT_FALSE(locked["success"].get<bool>());
    EXPECT_EQ(locked["loginStatus"], "ACCOUNT_LOCKED");
    EXPECT_EQ(locked["message"], "Locked by the administrator");
}

} // namespace
