/*
 * Checks the two kinds of login value that the workflow passes around: the status constants of a
 * failure and the events that carry what a login attempt needs. Compile-time assertions keep the
 * credential events out of streams and formatting, so a change that makes them printable stops the
 * build. The runtime tests then compare the constants and accessors with literal text.
 */
#include "Keldar/Workflow/LoginStatus.h"
#include "TestSupport/Streamable.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>

using VelmorTest::Streamable;

// Events that carry credentials cannot be written to a stream or formatted,
// so no log statement can print them.
static_assert(!Streamable<LoginStatus::FingerprintRead>::value);
static_assert(!Streamable<LoginStatus::AttemptLogin>::value);
static_assert(!fmt::is_formattable<LoginStatus::FingerprintRead>::value);
static_assert(!fmt::is_formattable<LoginStatus::AttemptLogin>::value);

TEST(LoginStatus, LoginFailureStatusesEqualTheirNames)
{
    // The first half of each pair is a reference, so the loop compares the constants themselves
    // and copies none of them. ERROR_ is the one entry whose text differs from its identifier: the
    // value is "ERROR", without the underscore.
    const std::pair<const std::string&, const char*> cases[] = {
        {LoginStatus::LoginFailure::AUTHENTICATION_FAILED, "AUTHENTICATION_FAILED"},
        {LoginStatus::LoginFailure::ERROR_, "ERROR"},
        {LoginStatus::LoginFailure::USERNAME_NOT_PROVIDED, "USERNAME_NOT_PROVIDED"},
        {LoginStatus::LoginFailure::DEVICE_NOT_ASSOCIATED_WITH_USER, "DEVICE_NOT_ASSOCIATED_WITH_USER"},
        {LoginStatus::LoginFailure::DEVICE_NOT_REGISTERED, "DEVICE_NOT_REGISTERED"},
        {LoginStatus::LoginFailure::UNAPPROVED_DEVICE, "UNAPPROVED_DEVICE"},
        {LoginStatus::LoginFailure::PENDING_APPROVAL, "PENDING_APPROVAL"},
        {LoginStatus::LoginFailure::OFFLINE_DISALLOWED, "OFFLINE_DISALLOWED"},
        {LoginStatus::LoginFailure::DATA_UNAVAILABLE, "DATA_UNAVAILABLE"},
        {LoginStatus::LoginFailure::SERVER_UNAVAILABLE, "SERVER_UNAVAILABLE"},
        {LoginStatus::LoginFailure::ACCESS_DENIED, "ACCESS_DENIED"},
        {LoginStatus::LoginFailure::DEVICE_DISABLED, "DEVICE_DISABLED"},
        {LoginStatus::LoginFailure::NON_USER, "NON_USER"},
        {LoginStatus::LoginFailure::INIT_FAILED, "INIT_FAILED"},
        {LoginStatus::LoginFailure::OFFLINE_BAD_CREDENTIALS, "OFFLINE_BAD_CREDENTIALS"},
    };
    for (const auto& [value, name] : cases) {
        EXPECT_EQ(value, name);
    }
    const LoginStatus::LoginFailure failure(LoginStatus::LoginFailure::PENDING_APPROVAL, "waiting");
    // The status and the message are kept apart; "waiting" does not become part of the status
    // text.
    EXPECT_EQ(failure.getLoginStatus(), "PENDING_APPROVAL");
    EXPECT_EQ(failure.getMessage(), "waiting");
}

TEST(LoginStatus, FingerprintReadKeepsItsResult)
{
    // The arguments come back through the getters in this order: retrieved, user name, password,
    // finished reading, result number 2, authenticated. The last flag is false while the other two
    // are true.
    const LoginStatus::FingerprintRead read(true, "alice", "s3cret", true, 2, false);
    EXPECT_TRUE(read.getDidRetrieveCredentials());
    EXPECT_EQ(read.getUsername(), "alice");
    EXPECT_EQ(read.getPassword(), "s3cret");
    EXPECT_TRUE(read.getFinishedReading());
    EXPECT_EQ(read.getReadResultEnum(), 2);
    EXPECT_FALSE(read.getIsAuthenticated());
    EXPECT_EQ(read.getTypeName(), "LoginStatus::FingerprintRead");
    EXPECT_EQ(LoginStatus::AttemptFingerprintAuth("Touch the sensor", true).getDisplayMessage(), "Touch the sensor");
}
