#pragma once
// The login events: attempts with credentials or behind a biometric check,
// the biometric reader's progress, and the outcome. Each class is an Event
// whose class id is its event id; all are immutable once made.
//
// AttemptLogin and FingerprintRead carry credentials. They have no stream
// output and no formatter, and no code may log their token, user name or
// password: an event is logged only by its class name.

#include "Ostrum/Event.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

class AuthToken;
namespace ServerModel {
class UserDTO;
}

namespace LoginStatus {

class AttemptLogin : public Event {
public:
    explicit AttemptLogin(boost::shared_ptr<AuthToken> authToken);
    boost::shared_ptr<AuthToken> getAuthToken() const { return authToken_; }

private:
    const boost::shared_ptr<AuthToken> authToken_;
};

class AttemptFingerprintAuth : public Event {
public:
    // The flag is accepted for the raisers' sake and not kept.
    AttemptFingerprintAuth(std::string displayMessage, bool flag);
    std::string getDisplayMessage() const { return displayMessage_; }

private:
    const std::string displayMessage_;
};

class StartedFingerprintRead : public Event {
public:
    explicit StartedFingerprintRead(std::string displayMessage);
    std::string getDisplayMessage() const { return displayMessage_; }

private:
    const std::string displayMessage_;
};

class CannotReadFingerprint : public Event {};

class FingerprintRead : public Event {
public:
    FingerprintRead(bool didRetrieveCredentials, std::string username, std::string password, bool finishedReading,
                    std::int32_t readResultEnum, bool isAuthenticated);
    bool getDidRetrieveCredentials() const { return didRetrieveCredentials_; }
    std::string getUsername() const { return username_; }
    std::string getPassword() const { return password_; }
    bool getFinishedReading() const { return finishedReading_; }
    std::int32_t getReadResultEnum() const { return readResultEnum_; }
    bool getIsAuthenticated() const { return isAuthenticated_; }

private:
    const bool didRetrieveCredentials_;
    const std::string username_;
    const std::string password_;
    const bool finishedReading_;
    const std::int32_t readResultEnum_;
    const bool isAuthenticated_;
};

class LoginFailure : public Event {
public:
    // The login statuses, each equal to its name ("ERROR" for ERROR_).
    static const std::string AUTHENTICATION_FAILED;
    static const std::string ERROR_;
    static const std::string USERNAME_NOT_PROVIDED;
    static const std::string DEVICE_NOT_ASSOCIATED_WITH_USER;
    static const std::string DEVICE_NOT_REGISTERED;
    static const std::string UNAPPROVED_DEVICE;
    static const std::string PENDING_APPROVAL;
    static const std::string OFFLINE_DISALLOWED;
    static const std::string DATA_UNAVAILABLE;
    static const std::string SERVER_UNAVAILABLE;
    static const std::string ACCESS_DENIED;
    static const std::string DEVICE_DISABLED;
    static const std::string NON_USER;
    static const std::string INIT_FAILED;
    static const std::string OFFLINE_BAD_CREDENTIALS;

    LoginFailure(std::string loginStatus, std::string message);
    std::string getLoginStatus() const { return loginStatus_; }
    std::string getMessage() const { return message_; }

private:
    const std::string loginStatus_;
    const std::string message_;
};

class LoginSuccess : public Event {
public:
    explicit LoginSuccess(boost::shared_ptr<ServerModel::UserDTO> currentUser);
    boost::shared_ptr<ServerModel::UserDTO> getCurrentUser() const { return currentUser_; }

private:
    const boost::shared_ptr<ServerModel::UserDTO> currentUser_;
};

} // namespace LoginStatus
