/*
 * Defines the status strings of a failed login and the constructors of the login events. Each
 * constructor takes its arguments by value and moves them into const members, so an event holds
 * its own strings and a share of any object passed to it.
 */
#include "Keldar/Workflow/LoginStatus.h"

#include <utility>

namespace LoginStatus {

// These are strings built at start-up, so a static initialiser in another file may run before them
// and must not read them.
const std::string LoginFailure::AUTHENTICATION_FAILED = "AUTHENTICATION_FAILED";
const std::string LoginFailure::ERROR_ = "ERROR";
const std::string LoginFailure::USERNAME_NOT_PROVIDED = "USERNAME_NOT_PROVIDED";
const std::string LoginFailure::DEVICE_NOT_ASSOCIATED_WITH_USER = "DEVICE_NOT_ASSOCIATED_WITH_USER";
const std::string LoginFailure::DEVICE_NOT_REGISTERED = "DEVICE_NOT_REGISTERED";
const std::string LoginFailure::UNAPPROVED_DEVICE = "UNAPPROVED_DEVICE";
const std::string LoginFailure::PENDING_APPROVAL = "PENDING_APPROVAL";
const std::string LoginFailure::OFFLINE_DISALLOWED = "OFFLINE_DISALLOWED";
const std::string LoginFailure::DATA_UNAVAILABLE = "DATA_UNAVAILABLE";
const std::string LoginFailure::SERVER_UNAVAILABLE = "SERVER_UNAVAILABLE";
const std::string LoginFailure::ACCESS_DENIED = "ACCESS_DENIED";
const std::string LoginFailure::DEVICE_DISABLED = "DEVICE_DISABLED";
const std::string LoginFailure::NON_USER = "NON_USER";
const std::string LoginFailure::INIT_FAILED = "INIT_FAILED";
const std::string LoginFailure::OFFLINE_BAD_CREDENTIALS = "OFFLINE_BAD_CREDENTIALS";

// The pointer is kept as given, because LoginWorkflowController compares it by identity with the
// current server's token.
AttemptLogin::AttemptLogin(boost::shared_ptr<AuthToken> authToken) : authToken_(std::move(authToken)) {}

AttemptFingerprintAuth::AttemptFingerprintAuth(std::string displayMessage, bool)
    : displayMessage_(std::move(displayMessage))
{
}

StartedFingerprintRead::StartedFingerprintRead(std::string displayMessage)
    : displayMessage_(std::move(displayMessage))
{
}

// The two strings sit side by side, as do flags and numbers that convert silently, so swapped
// arguments would still compile; keep to the declared order.
FingerprintRead::FingerprintRead(bool didRetrieveCredentials, std::string username, std::string password,
                                 bool finishedReading, std::int32_t readResultEnum, bool isAuthenticated)
    : didRetrieveCredentials_(didRetrieveCredentials)
    , username_(std::move(username))
    , password_(std::move(password))
    , finishedReading_(finishedReading)
    , readResultEnum_(readResultEnum)
    , isAuthenticated_(isAuthenticated)
{
}

// Any status text is accepted, not just the constants above: the controller feeds "Token Error"
// for a stale token.
LoginFailure::LoginFailure(std::string loginStatus, std::string message)
    : loginStatus_(std::move(loginStatus))
    , message_(std::move(message))
{
}

LoginSuccess::LoginSuccess(boost::shared_ptr<ServerModel::UserDTO> currentUser)
    : currentUser_(std::move(currentUser))
{
}

} // namespace LoginStatus
