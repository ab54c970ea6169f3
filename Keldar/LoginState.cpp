#include "Keldar/LoginState.h"

#include "Keldar/ServerConfig.h"
#include "Ostrum/Debug/Debug.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <fmt/format.h>

namespace {

std::int64_t nowMillis()
{
    return Time::toInt64Millis(Time::currentUTCTime());
}

} // namespace

boost::shared_ptr<LoginState> LoginState::load(const boost::shared_ptr<ServerConfig>& serverConfig)
{
    auto state = boost::make_shared<LoginState>();
    state->serverConfig_ = serverConfig;
    if (serverConfig) {
        try {
            const boost::filesystem::path path = getPath(serverConfig->getUrlHash());
            if (boost::filesystem::exists(path) && !state->JsonWrapper::load(path, Zyr::Crypto::DeviceConfig)) {
                throw std::runtime_error("the login state file does not read as a JSON object");
            }
        } catch (...) {
            ZYR_LOG_EXCEPTION("DataStore", "Unexpected exception loading login state");
        }
    }
    return state;
}

boost::filesystem::path LoginState::getPath(std::uint64_t urlHash)
{
    return DataPaths::getConfigPath() / fmt::format("LoginState-{0}.json", urlHash);
}

boost::shared_ptr<ServerConfig> LoginState::owner() const
{
    return boost::shared_ptr<ServerConfig>(serverConfig_);
}

void LoginState::save()
{
    const boost::shared_ptr<ServerConfig> config = owner();
    try {
        JsonWrapper::save(getPath(config->getUrlHash()), Zyr::Crypto::DeviceConfig);
    } catch (...) {
        ZYR_LOG_EXCEPTION("LoginState", "Failed to save LoginState object");
    }
}

void LoginState::propertySet(const std::string&)
{
    if (!holdingSave_) {
        save();
    }
}

// -- policy questions ------------------------------------------------------------

std::optional<std::int64_t> LoginState::getBackgroundLogoutTimeMinutes()
{
    const SecurityPolicyPtr policy = owner()->getSecurityPolicy();
    return policy ? std::optional<std::int64_t>(policy->getBackgroundLogoutTimeMinutes()) : std::nullopt;
}

bool LoginState::isAllowAutomaticLogin()
{
    return owner()->getSecurityPolicy()->isAllowAutomaticLogin();
}

bool LoginState::isAllowFingerprintLogin()
{
    const SecurityPolicyPtr policy = owner()->getSecurityPolicy();
    return policy->getAllowFingerprintLogin() && policy->isAllowCachedCredentials();
}

// -- properties ------------------------------------------------------------------

std::int64_t LoginState::getLastOnline() const { return getInt64_t(LAST_ONLINE); }
bool LoginState::hasLastOnline() const { return hasKey(LAST_ONLINE); }
bool LoginState::removeLastOnline() { return removeKey(LAST_ONLINE); }
void LoginState::setLastOnline(std::int64_t millis) { setInt64_t(LAST_ONLINE, millis); }
void LoginState::saveLastOnline() { setLastOnline(nowMillis()); }

void LoginState::setLastOnlineToNowUnsaved()
{
    Guard guard(*this);
    holdingSave_ = true;
    try {
        setLastOnline(nowMillis());
    } catch (...) {
        holdingSave_ = false;
        throw;
    }
    holdingSave_ = false;
}

std::int64_t LoginState::getLastCameOnline() const { return getInt64_t(LAST_CAME_ONLINE); }
bool LoginState::hasLastCameOnline() const { return hasKey(LAST_CAME_ONLINE); }
bool LoginState::removeLastCameOnline() { return removeKey(LAST_CAME_ONLINE); }
void LoginState::setLastCameOnline(std::int64_t millis) { setInt64_t(LAST_CAME_ONLINE, millis); }
void LoginState::setLastCameOnlineTimeToNow() { setLastCameOnline(nowMillis()); }

std::int64_t LoginState::getBackgroundedTime() const { return getInt64_t(BACKGROUNDED_TIME); }
bool LoginState::hasBackgroundedTime() const { return hasKey(BACKGROUNDED_TIME); }
bool LoginState::removeBackgroundedTime() { return removeKey(BACKGROUNDED_TIME); }
void LoginState::setBackgroundedTime(std::int64_t millis) { setInt64_t(BACKGROUNDED_TIME, millis); }
void LoginState::setBackgroundedTimeToNow() { setBackgroundedTime(nowMillis()); }

std::int64_t LoginState::getForegroundedTime() const { return getInt64_t(FOREGROUNDED_TIME); }
bool LoginState::hasForegroundedTime() const { return hasKey(FOREGROUNDED_TIME); }
bool LoginState::removeForegroundedTime() { return removeKey(FOREGROUNDED_TIME); }
void LoginState::setForegroundedTime(std::int64_t millis) { setInt64_t(FOREGROUNDED_TIME, millis); }
void LoginState::setForegroundedTimeToNow() { setForegroundedTime(nowMillis()); }

std::int64_t LoginState::getLastFullSyncCompleted() const { return getInt64_t(LAST_FULL_SYNC_COMPLETED); }
bool LoginState::hasLastFullSyncCompleted() const { return hasKey(LAST_FULL_SYNC_COMPLETED); }
bool LoginState::removeLastFullSyncCompleted() { return removeKey(LAST_FULL_SYNC_COMPLETED); }
void LoginState::setLastFullSyncCompleted(std::int64_t millis) { setInt64_t(LAST_FULL_SYNC_COMPLETED, millis); }
void LoginState::setLastFullSyncCompletedTimeToNow() { setLastFullSyncCompleted(nowMillis()); }
void LoginState::setLastFullSyncCompletedTimeToMillisInPast(std::int64_t millis)
{
    setLastFullSyncCompleted(nowMillis() - millis);
}

bool LoginState::isWasLoggedInAtLastBackgroundOrExit() const
{
    return getBool(WAS_LOGGED_IN_AT_LAST_BACKGROUND_OR_EXIT);
}

void LoginState::setWasLoggedInAtLastBackgroundOrExit(bool loggedIn)
{
    setBool(WAS_LOGGED_IN_AT_LAST_BACKGROUND_OR_EXIT, loggedIn);
}

// -- derived questions -----------------------------------------------------------

Time::UTCTimePoint LoginState::getLastOnlineTimePoint() const
{
    const std::int64_t lastOnline = getLastOnline();
    if (!hasLastOnline() || lastOnline <= 0) {
        return Time::currentUTCTime();
    }
    return Time::UTCTimePoint(std::chrono::milliseconds(lastOnline));
}

std::optional<std::int64_t> LoginState::getTimeSinceLastFullSyncCompleted() const
{
    const std::int64_t completed = getLastFullSyncCompleted();
    if (completed < 1) {
        return std::nullopt;
    }
    return nowMillis() - completed;
}

bool LoginState::isSyncCompletedSinceLastCameOnline() const
{
    return getLastCameOnline() < getLastFullSyncCompleted();
}

std::optional<std::int64_t> LoginState::getTimeInBackground() const
{
    Guard guard(*this);
    if (!hasBackgroundedTime() || !hasForegroundedTime()) {
        return std::nullopt;
    }
    const std::int64_t backgrounded = getBackgroundedTime();
    const std::int64_t foregrounded = getForegroundedTime();
    if (backgrounded <= 0 || foregrounded < backgrounded) {
        return std::nullopt;
    }
    return foregrounded - backgrounded;
}

bool LoginState::isTimeInBackgroundKnownAndOverPolicyLimit()
{
    const std::optional<std::int64_t> limit = getBackgroundLogoutTimeMinutes();
    const std::optional<std::int64_t> inBackground = getTimeInBackground();
    return limit && inBackground && *limit * 60000 < *inBackground;
}

bool LoginState::isTimeInBackroundUnknownOrOverPolicyLimit()
{
    const std::optional<std::int64_t> limit = getBackgroundLogoutTimeMinutes();
    const std::optional<std::int64_t> inBackground = getTimeInBackground();
    return !limit || !inBackground || *limit * 60000 < *inBackground;
}

LoginState::BestLoginMethod LoginState::getBestLoginMethod()
{
    const bool wasLoggedIn = isWasLoggedInAtLastBackgroundOrExit();
    const bool unknownOrOverLimit = isTimeInBackroundUnknownOrOverPolicyLimit();
    const bool allowAutomatic = isAllowAutomaticLogin();
    if (wasLoggedIn && !unknownOrOverLimit && allowAutomatic) {
        return Automatic;
    }
    return isAllowFingerprintLogin() ? Fingerprint : Manual;
}
