#include "Keldar/Server/AuthToken.h"

#include "Keldar/Security/AesKey.h"
#include "Keldar/Server/Request.h"
#include "Ostrum/Debug/Assert.h"

#include <fmt/format.h>

namespace {

void forget(std::string& secret)
{
    Zyr::Crypto::wipe(secret.data(), secret.size());
    secret.clear();
}

} // namespace

AuthToken::AuthToken() = default;

AuthToken::~AuthToken()
{
    forget(sessionId_);
}

Credentials AuthToken::getCredentials() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return credentials_;
}

void AuthToken::setCredentials(const Credentials& credentials)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        credentials_ = credentials;
    }
    deauthenticate();
}

void AuthToken::deauthenticate()
{
    std::lock_guard<std::mutex> lock(mutex_);
    offlineAuthenticated_ = false;
    forget(sessionId_);
    expiry_ = Time::currentSteadyTime();
    onlineAuthenticated_ = false;
}

void AuthToken::setOnlineSession(const std::string& newSessionID, Time::SteadyTimePoint newExpiry)
{
    ZYR_ASSERT(!newSessionID.empty());
    ZYR_ASSERT(newExpiry - Time::currentSteadyTime() > Time::SteadyDuration(0));
    std::lock_guard<std::mutex> lock(mutex_);
    forget(sessionId_);
    sessionId_ = newSessionID;
    expiry_ = newExpiry;
    onlineAuthenticated_ = true;
}

void AuthToken::clearOnlineSession()
{
    std::lock_guard<std::mutex> lock(mutex_);
    forget(sessionId_);
    expiry_ = Time::currentSteadyTime();
}

std::string AuthToken::getSessionID() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return sessionId_;
}

Time::SteadyTimePoint AuthToken::getExpiry() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return expiry_;
}

Time::SteadyDuration AuthToken::getTTL() const
{
    return getExpiry() - Time::currentSteadyTime();
}

bool AuthToken::isAuthenticated() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return onlineAuthenticated_ || offlineAuthenticated_;
}

bool AuthToken::isOnlineAuthenticated() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return onlineAuthenticated_ && Time::currentSteadyTime() < expiry_;
}

bool AuthToken::isOfflineAuthenticated() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return offlineAuthenticated_;
}

void AuthToken::setOfflineAuthenticated(bool offlineAuthenticated)
{
    std::lock_guard<std::mutex> lock(mutex_);
    offlineAuthenticated_ = offlineAuthenticated;
}

void AuthToken::applyTo(Request& request) const
{
    const std::string sessionId = getSessionID();
    if (!sessionId.empty()) {
        request.addRequestHeader("Cookie", "JSESSIONID=" + sessionId);
    }
}

std::string AuthToken::toString() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The session id is a bearer secret: only whether one is held is shown.
    return fmt::format("{0} AuthToken for user {1}. Session:{2} expires {3}",
                       onlineAuthenticated_ || offlineAuthenticated_ ? "authenticated" : "non-authenticated",
                       credentials_.getUser(), sessionId_.empty() ? "none" : "held",
                       Time::toString(expiry_, "%c"));
}

std::ostream& operator<<(std::ostream& out, const AuthToken& token)
{
    return out << token.toString();
}
