#include "Keldar/LoginState.h"

std::int64_t LoginState::getBackgroundedTime() const { return getInt64_t(BACKGROUNDED_TIME); }
bool LoginState::removeBackgroundedTime() { return removeKey(BACKGROUNDED_TIME); }

bool LoginState::hasForegroundedTime() const { return hasKey(FOREGROUNDED_TIME); }
bool LoginState::removeForegroundedTime() { return removeKey(FOREGROUNDED_TIME); }
void LoginState::setForegroundedTime(std::int64_t millis) { setInt64_t(FOREGROUNDED_TIME, millis); }

std::int64_t LoginState::getLastCameOnline() const { return getInt64_t(LAST_CAME_ONLINE); }
bool LoginState::hasLastCameOnline() const { return hasKey(LAST_CAME_ONLINE); }
bool LoginState::removeLastCameOnline() { return removeKey(LAST_CAME_ONLINE); }
void LoginState::setLastCameOnline(std::int64_t millis) { setInt64_t(LAST_CAME_ONLINE, millis); }

std::int64_t LoginState::getLastOnline() const { return getInt64_t(LAST_ONLINE); }
bool LoginState::hasLastOnline() const { return hasKey(LAST_ONLINE); }
bool LoginState::removeLastOnline() { return removeKey(LAST_ONLINE); }

bool LoginState::hasLastFullSyncCompleted() const { return hasKey(LAST_FULL_SYNC_COMPLETED); }
bool LoginState::removeLastFullSyncCompleted() { return removeKey(LAST_FULL_SYNC_COMPLETED); }

void LoginState::setWasLoggedInAtLastBackgroundOrExit(bool loggedIn)
{
    setBool(WAS_LOGGED_IN_AT_LAST_BACKGROUND_OR_EXIT, loggedIn);
}

void LoginState::propertySet(const std::string&)
{
    save();
}
