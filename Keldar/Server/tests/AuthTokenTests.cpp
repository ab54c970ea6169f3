/*
 * Checks how AuthToken moves between its login states and what it reveals of them. The token tests
 * drive a fresh token through its setters and read the state back; three of them also apply it to
 * a recording request to see whether a Cookie header appears. Expiry is measured on the steady
 * clock, so a session can run out without any call to the token. The last test covers the
 * comparison of Credentials, whose lower-cased user name also shows up in the token's text form.
 */
#include "Keldar/Server/AuthToken.h"

#include "Keldar/Server/tests/TestRequest.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

using namespace std::chrono_literals;

namespace {

using RecordingRequest = VelmorTest::TestRequest;

const std::string kSessionID = "0123456789ABCDEFSESSION";

TEST(AuthTokenTest, ANewTokenIsNotAuthenticatedAndAddsNoCookie)
{
    AuthToken token;
    RecordingRequest request;
    token.applyTo(request);
    EXPECT_FALSE(token.isAuthenticated());
    EXPECT_FALSE(token.isOnlineAuthenticated());
    EXPECT_TRUE(token.getSessionID().empty());
    EXPECT_TRUE(request.getRequestHeaders().empty());
    EXPECT_EQ(token.toString().rfind("non-authenticated AuthToken for user .", 0), 0u) << token.toString();
}

TEST(AuthTokenTest, AnOnlineSessionAddsTheSessionCookieUntilItIsCleared)
{
    AuthToken token;
    token.setOnlineSession(kSessionID, Time::currentSteadyTime() + 10min);
    EXPECT_TRUE(token.isOnlineAuthenticated());
    // The remaining time has already shrunk a little when it is read; 5 seconds of slack absorb a
    // slow machine.
    EXPECT_NEAR(std::chrono::duration<double>(token.getTTL()).count(), 600.0, 5.0);
    RecordingRequest request;
    token.applyTo(request);
    EXPECT_EQ(request.getRequestHeaders(), (Request::HeaderMap{{"Cookie", "JSESSIONID=" + kSessionID}}));

    token.clearOnlineSession();
    RecordingRequest later;
    token.applyTo(later);
    EXPECT_TRUE(later.getRequestHeaders().empty());
    EXPECT_FALSE(token.isOnlineAuthenticated());
    // Clearing ends the online state and the cookie, but the token still counts as authenticated.
    EXPECT_TRUE(token.isAuthenticated());
}

TEST(AuthTokenTest, AnExpiredSessionStaysAuthenticatedButNotOnline)
{
    AuthToken token;
    const auto expiry = Time::currentSteadyTime() + 50ms;
    token.setOnlineSession(kSessionID, expiry);
    // Waits on the same clock until it is strictly past the expiry, so that the remaining time
    // below is negative and not zero.
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return Time::currentSteadyTime() > expiry; }));
    EXPECT_FALSE(token.isOnlineAuthenticated());
    EXPECT_TRUE(token.isAuthenticated());
    EXPECT_LT(token.getTTL().count(), 0);
}

TEST(AuthTokenTest, SettingCredentialsEndsTheSessionAndTheOfflineLogin)
{
    AuthToken token;
    token.setOnlineSession(kSessionID, Time::currentSteadyTime() + 10min);
    // Both kinds of login are set first, so the new credentials have something to end in each.
    token.setOfflineAuthenticated(true);
    token.setCredentials(Credentials("Alice", "pw"));
    EXPECT_FALSE(token.isAuthenticated());
    EXPECT_FALSE(token.isOfflineAuthenticated());
    EXPECT_TRUE(token.getSessionID().empty());
    EXPECT_EQ(token.getCredentials().getUser(), "alice");
}

TEST(AuthTokenTest, AnEmptySessionIdFailsTheCheckAndStillCountsAsOnline)
{
    VelmorTest::CoreLogCapture log;
    AuthToken token;
    token.setOnlineSession("", Time::currentSteadyTime() + 10min);
    // The failed check is logged and does not throw. The token then counts as online, yet adds no
    // cookie for the empty ID.
    EXPECT_FALSE(log.matching("!newSessionID.empty()").empty());
    EXPECT_TRUE(token.isOnlineAuthenticated());
    RecordingRequest request;
    token.applyTo(request);
    EXPECT_TRUE(request.getRequestHeaders().empty());
}

TEST(AuthTokenTest, TheTextFormShowsNeitherSessionIdNorPassword)
{
    AuthToken token;
    token.setCredentials(Credentials("Bob", "Secret-Password"));
    token.setOnlineSession(kSessionID, Time::currentSteadyTime() + 10min);
    std::ostringstream streamed;
    streamed << token;
    const std::string formatted = fmt::format("{0}", token);
    for (const std::string& text : {streamed.str(), formatted, fmt::format("{0}", token.getCredentials())}) {
        EXPECT_EQ(text.find(kSessionID), std::string::npos) << text;
        EXPECT_EQ(text.find("Secret-Password"), std::string::npos) << text;
        EXPECT_NE(text.find("bob"), std::string::npos) << text;
    }
    // The word "held" takes the place of the session ID. rfind with position 0 matches at the
    // start only.
    EXPECT_EQ(formatted.rfind("authenticated AuthToken for user bob. Session:held expires ", 0), 0u) << formatted;
}

TEST(CredentialsTest, UserNamesCompareInLowerCaseAndPasswordsExactly)
{
    struct Case {
        Credentials a, b;
        bool equal;
    };
    const Case cases[] = {
        {{"Alice", "pw"}, {"aLICE", "pw"}, true},
        {{"alice", "pw"}, {"alice", "PW"}, false},
        {{"alice", "pw"}, {"bob", "pw"}, false},
        {{"Ünal", "pw"}, {"Ünal", "pw"}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a << " / " << c.b;
    }
    Credentials mixed;
    mixed.setUser("MiXeD");
    EXPECT_EQ(mixed.getUser(), "mixed");
}

} // namespace
