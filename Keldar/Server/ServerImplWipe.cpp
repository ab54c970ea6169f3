// The automatic wipe: a device that has not seen its server online for
// longer than the policy's check-in time erases its data and ends. Checked
// when the data store becomes available and every 30 seconds after, for as
// long as it stays available: one chain of checks per session.

#include "Keldar/Application.h"
#include "Keldar/LoginState.h"
#include "Keldar/Server/ServerImpl.h"
#include "Keldar/Server/ServerRef.h"
#include "Keldar/ServerConfig.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Task/Scheduler.h"

#include <boost/weak_ptr.hpp>

#include <chrono>
#include <cstdint>

namespace {

const char* const kServerWipeChannel = "Server";
constexpr std::chrono::seconds kCheckTimeSinceOnlineInterval{30};

} // namespace

void ServerImpl::checkForAutoWipe()
{
    if (!isDataStoreAvailable()) {
        ZYR_WARN(kServerWipeChannel, "DataStore is not available on Server: {0} -- aborting check for autowipe.",
                 static_cast<const Server&>(*this));
        return;
    }
    const SecurityPolicyConstPtr policy = getSecurityPolicy();
    const std::int64_t requiredCheckinMinutes = policy ? policy->getRequiredCheckinTimeMinutes() : 0;
    if (requiredCheckinMinutes > 0) {
        const ServerConfigPtr config = config_.get();
        const LoginStatePtr state = config ? config->getLoginState() : LoginStatePtr();
        const Time::UTCTimePoint now = Time::currentUTCTime();
        const Time::UTCTimePoint lastOnline = state ? state->getLastOnlineTimePoint() : now;
        if (lastOnline + std::chrono::minutes(requiredCheckinMinutes) < now) {
            ZYR_WARN(kServerWipeChannel,
                     "Wiping app due to not being online past required checkin time. Now={0}, lastOnline={1}, "
                     "requiredCheckin={2}min",
                     Time::toString(now, "%c"), Time::toString(lastOnline, "%c"), requiredCheckinMinutes);
            getApp()->wipeDevice(true, true, true);
        }
    }
    // One chain per session; the check holds the session weakly, so one that
    // is gone when the check is due is not checked.
    if (wipeCheckPending_.exchange(true)) {
        return;
    }
    const boost::weak_ptr<ServerImpl> weakSelf = shared_from_this();
    scheduler_.in(kCheckTimeSinceOnlineInterval, [weakSelf] {
        if (const ServerImplPtr self = weakSelf.lock()) {
            self->wipeCheckPending_ = false;
            self->checkForAutoWipe();
        }
    });
}
