/*
 * Exercises the loopback device API model by sending real requests through the transport under
 * test and checking the replies. The fixture's constructor registers one user and one guarded
 * route on the server; each test then logs in, takes the session id from the JSON reply and hands
 * it back as a JSESSIONID cookie. The cases follow a session from its opening, through the user
 * and device it belongs to, to its expiry, and also cover refused logins. Tests that need a second
 * user, another route or a shorter lifetime set these up before they log in.
 */
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/TransportTestSupport.h"
#include "TestSupport/Loopback/DeviceApiModel.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using namespace VelmorTest;
using namespace std::chrono_literals;

class DeviceApiModelTest : public ::testing::Test, public TransportTest {
protected:
    // The model member is already built when this body runs, so the user and the guarded route are
    // in place before a test sends its first request.
    DeviceApiModelTest()
    {
        model.addUser("alice", "s3cret");
        server.route("GET", "/device/private", model.requireSession([](const RecordedRequest&) {
            return Reply::text(200, "private");
        }));
    }

    // Posts the credentials and returns the parsed reply. Status 200 is expected even for a
    // refused login, because the refusal is told in the body through success and loginStatus.
    nlohmann::json login(const std::string& user, const std::string& password, const std::string& device = "device-1")
    {
        auto request = makeRequest(DeviceApiModel::LoginPath);
        request->setJsonPostDataInMemory(nlohmann::json{{"username", user},
                                                        {"password", password},
                                                        {"installationId", "install-1"},
                                                        {"uniqueDeviceIdentifier", device}}
                                             .dump());
        const auto [code, body] = exchange(request);
        EXPECT_EQ(code, 200) << request->getErrorMessage();
        return nlohmann::json::parse(body);
    }

    int getPrivate(const std::string& cookie)
    {
        // An empty cookie sends no Cookie header at all, which is a different case from a header
        // naming an unknown session; the tests expect 401 for both.
        auto request = makeRequest("/device/private");
        if (!cookie.empty())
            request->addRequestHeader("Cookie", cookie);
        return exchange(request).first;
    }

    // Built on the server that the TransportTest base provides; bases are constructed before
    // members, so the server exists by now.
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

TEST_F(DeviceApiModelTest, ADeviceRouteHearsTheUserAndDeviceWhoseLoginOpenedTheSession)
{
    model.addUser("bob", "other");
    server.route("GET", "/device/whose",
                 model.requireDeviceSession([](const RecordedRequest&, const DeviceApiModel::Device& device) {
                     return Reply::text(200, device.username + "@" + device.uniqueDeviceIdentifier);
                 }));
    const std::string aliceHere = login("alice", "s3cret", "device-1")["sessionId"].get<std::string>();
    const std::string aliceThere = login("alice", "s3cret", "device-2")["sessionId"].get<std::string>();
    const std::string bobHere = login("bob", "other", "device-1")["sessionId"].get<std::string>();
    // Alice on two devices and Bob on one of the same devices: the route would give a wrong answer
    // if the session were tied to the user alone or to the device alone.
    const std::vector<std::pair<std::string, std::pair<int, std::string>>> cases{
        {"JSESSIONID=" + aliceHere, {200, "alice@device-1"}},
        {"JSESSIONID=" + aliceThere, {200, "alice@device-2"}},
        {"JSESSIONID=" + bobHere, {200, "bob@device-1"}},
        {"JSESSIONID=not-a-session", {401, "Unauthorized"}},
    };
    for (const auto& [cookie, expected] : cases) {
        auto request = makeRequest("/device/whose");
        request->addRequestHeader("Cookie", cookie);
        EXPECT_EQ(exchange(request), expected) << cookie;
    }
}

TEST_F(DeviceApiModelTest, TheDatabaseIdIsTheSameForAUserAndDiffersBetweenUsers)
{
    model.addUser("bob", "other");
    // Plain auto copies the value out of the temporary reply; a reference into it would dangle
    // after this statement.
    const auto first = login("alice", "s3cret")["databaseId"];
    EXPECT_EQ(login("alice", "s3cret")["databaseId"], first);
    EXPECT_EQ(first, DeviceApiModel::databaseIdFor("alice"));
    EXPECT_NE(login("bob", "other")["databaseId"], first);
}

TEST_F(DeviceApiModelTest, ASessionEndsAfterItsTtl)
{
    // Short enough to wait for, yet long enough for the first guarded request to get through while
    // the session is live.
    model.setSessionTtl(3s);
    const std::string session = login("alice", "s3cret")["sessionId"].get<std::string>();
    EXPECT_EQ(getPrivate("JSESSIONID=" + session), 200);
    // Waits on the model's own view of the session instead of sleeping for a fixed time, so the
    // 401 below is asked for after the expiry.
    EXPECT_TRUE(waitUntil([&] { return !model.isSessionLive(session); }));
    EXPECT_EQ(getPrivate("JSESSIONID=" + session), 401);
}

TEST_F(DeviceApiModelTest, RefusedLoginsSayWhy)
{
    const auto wrong = login("alice", "wrong");
    EXPECT_FALSE(wrong["success"].get<bool>());
    EXPECT_EQ(wrong["loginStatus"], "AUTHENTICATION_FAILED");
    EXPECT_FALSE(wrong.contains("sessionId"));

    // The scripted failure takes precedence over the credentials: the password in the next login
    // is the right one, and it is still refused.
    model.scriptLoginFailure("ACCOUNT_LOCKED", "Locked by the administrator");
    const auto locked = login("alice", "s3cret");
    EXPECT_FALSE(locked["success"].get<bool>());
    EXPECT_EQ(locked["loginStatus"], "ACCOUNT_LOCKED");
    EXPECT_EQ(locked["message"], "Locked by the administrator");
}

} // namespace
