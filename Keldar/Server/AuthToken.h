#pragma once
// AuthToken: the login state of one server: the credentials, the session id
// the server handed out with its steady-clock expiry, and whether the user
// counts as authenticated online (the server accepted the credentials) or
// offline (they matched the stored ones). isAuthenticated ignores the
// expiry; isOnlineAuthenticated needs an unexpired session. Only
// setOnlineSession sets the online flag and only deauthenticate (also run
// by setCredentials) clears it.
//
// Safe for concurrent use from any thread: every operation holds the
// token's own mutex (not re-entrant; nothing here calls out while holding
// it). A sequence of operations is not atomic. The text form never shows
// the session id or the password.

#include "Keldar/Security/Credentials.h"
#include "Ostrum/Time.h"

#include <boost/shared_ptr.hpp>
#include <fmt/ostream.h>

#include <mutex>
#include <ostream>
#include <string>

class Request;

class AuthToken {
public:
    AuthToken();
    virtual ~AuthToken();
    AuthToken(const AuthToken&) = delete;
    AuthToken& operator=(const AuthToken&) = delete;

    Credentials getCredentials() const;
    // Replaces the credentials and ends any session and offline login.
    void setCredentials(const Credentials& credentials);
    // Clears both flags and the session id; the expiry becomes now.
    void deauthenticate();
    // Stores the session and sets the online flag; an empty id or an expiry
    // not in the future is a failed check (logged), and the call goes on.
    void setOnlineSession(const std::string& newSessionID, Time::SteadyTimePoint newExpiry);
    // Ends the session's time; both flags stay.
    void clearOnlineSession();

    std::string getSessionID() const;
    Time::SteadyTimePoint getExpiry() const;
    // Expiry minus now; negative once expired.
    Time::SteadyDuration getTTL() const;

    bool isAuthenticated() const;
    bool isOnlineAuthenticated() const;
    bool isOfflineAuthenticated() const;
    void setOfflineAuthenticated(bool offlineAuthenticated);

    // Adds "Cookie: JSESSIONID=<session id>" while a session id is held;
    // leaves the request untouched otherwise.
    void applyTo(Request& request) const;

    // "<authenticated|non-authenticated> AuthToken for user <user>.
    // Session:<held|none> expires <expiry>"
    std::string toString() const;

private:
    mutable std::mutex mutex_;
    bool onlineAuthenticated_ = false;
    bool offlineAuthenticated_ = false;
    Credentials credentials_;
    Time::SteadyTimePoint expiry_{};
    std::string sessionId_;
};

using AuthTokenPtr = boost::shared_ptr<AuthToken>;

std::ostream& operator<<(std::ostream& out, const AuthToken& token);

template <>
struct fmt::formatter<AuthToken> : fmt::ostream_formatter {};
