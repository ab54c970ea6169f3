// The session's dispatch and online state: every queued request reports its
// close here, and its status decides whether to go online, offline, ping or
// log in again.

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/DownloadQueue.h"
#include "Keldar/Data/NodeSource/SyncLibraries.h"
#include "Keldar/LoginState.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Server/RequestQueue.h"
#include "Keldar/Server/ServerImpl.h"
#include "Keldar/Server/ServerStatus.h"
#include "Keldar/Server/WebSocketManager.h"
#include "Keldar/ServerConfig.h"
#include "Ostrum/Debug/Assert.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/StringUtil.h"
#include "Ostrum/Task/Scheduler.h"
#include "Ostrum/Task/WorkQueue.h"

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include <algorithm>
#include <chrono>

namespace {

const char* const kServerOnlineChannel = "Server";

bool requestUrlHas(const RequestPtr& request, const char* part)
{
    return StringUtil::contains(request->getUrl(), part);
}

bool isLoginRequest(const RequestPtr& request)
{
    return requestUrlHas(request, "authorization/login");
}

bool isLogoutRequest(const RequestPtr& request)
{
    return requestUrlHas(request, "authorization/logout");
}

bool isPingRequest(const RequestPtr& request)
{
    return requestUrlHas(request, "device/ping");
}

// The close of a queued request goes to the session the request names, as
// long as it exists and is not shut down.
void reportQueuedClose(const boost::signals2::connection& connection, const RequestPtr& closed)
{
    if (const ServerPtr server = closed->getServer()) {
        server->determineOnlineStatus(connection, closed);
    }
}

const char* onlineStateName(bool online)
{
    return online ? "online" : "offline";
}

} // namespace

void ServerImpl::enqueue(const RequestPtr& request, RequestPriority priority)
{
    applyToken(*request);
    request->getSignals().closed.connect_extended(&reportQueuedClose);
    requestQueue_->push(request, priority);
}

void ServerImpl::cancel(const RequestPtr& request)
{
    requestQueue_->cancel(request);
}

bool ServerImpl::isOnline()
{
    return online_.load() && !isInSafeMode();
}

bool ServerImpl::isAuthenticated()
{
    const AuthTokenPtr token = tokenController_ ? tokenController_->getToken() : AuthTokenPtr();
    return token && token->isAuthenticated();
}

bool ServerImpl::isOnlineAuthenticated()
{
    const AuthTokenPtr token = tokenController_ ? tokenController_->getToken() : AuthTokenPtr();
    return token && token->isOnlineAuthenticated();
}

void ServerImpl::determineOnlineStatus(const boost::signals2::connection& connection, const RequestPtr& request)
{
    connection.disconnect();
    determineOnlineStatus(request);
}

void ServerImpl::determineOnlineStatus(const RequestPtr& request)
{
    const int status = request->getHttpResponseCode();
    const bool login = isLoginRequest(request);
    switch (status) {
    case 302:
        if (!login && isAuthenticated()) {
            tokenController_->tryValidateOnline();
        }
        break;
    case 200:
        if (!login && !isLogoutRequest(request) && isAuthenticated()) {
            setOnline(true, true);
        } else if (isLogoutRequest(request)) {
            setOnline(false, true);
        }
        recordServerSighting();
        break;
    case 0:
        if (isPingRequest(request)) {
            setOnline(false, true);
        } else {
            probeIsOnline();
        }
        break;
    case 401:
    case 403:
        if (!login && isAuthenticated()) {
            if (isPingRequest(request)) {
                tokenController_->tryValidateOnline();
            } else {
                probeIsOnline();
            }
        }
        break;
    default:
        break;
    }
}

// Every 200 moves the time on in memory at once, which the check-in wipe
// reads; the file follows through one save at a time, queued behind the
// closes already waiting on the main worker queue, so the answers that close
// meanwhile ride on it instead of each writing the record again. A process
// killed before the save has a file some milliseconds older than the last
// answer: after a restart the device seems offline that much longer, never
// shorter, and no other property waits on it (every other set saves at once,
// with this time in it).
void ServerImpl::recordServerSighting()
{
    const ServerConfigPtr config = config_.get();
    const LoginStatePtr state = config ? config->getLoginState() : LoginStatePtr();
    if (!state) {
        return;
    }
    state->setLastOnlineToNowUnsaved();
    if (lastOnlineSaveQueued_.exchange(true)) {
        return;
    }
    const boost::weak_ptr<ServerImpl> weakSelf = shared_from_this();
    const boost::weak_ptr<LoginState> weakState = state;
    WorkQueue::sharedInstance().perform(
        [weakSelf, weakState] {
            if (const ServerImplPtr self = weakSelf.lock()) {
                self->lastOnlineSaveQueued_ = false;
            }
            if (const LoginStatePtr saved = weakState.lock()) {
                try {
                    saved->save();
                } catch (const boost::bad_weak_ptr&) {
                    // Its configuration is gone, and with it the file's name.
                }
            }
        },
        DispatchType::MainWorkerThread);
}

void ServerImpl::setOnline(bool online, bool allowReprobe)
{
    if (online && isInSafeMode()) {
        ZYR_DEBUG(kServerOnlineChannel, "Not going online because we are currently in safe mode.");
        getApp()->raiseEvent(boost::make_shared<ServerStatus::WentOffline>(), DispatchType::WorkerThread);
        return;
    }
    bool probeNow = false;
    int reprobeDelay = 0;
    bool transition = false;
    {
        // Two threads deciding at once would both act on the same old state.
        std::lock_guard<std::mutex> lock(transitionMutex_);
        const bool wasOnline = isOnline();
        if (allowReprobe && !online && isOnlineAuthenticated()) {
            const std::int32_t attempts = probeAttempts_.load();
            if (attempts == 0 && wasOnline) {
                probeNow = true;
            } else {
                reprobeDelay = std::min(attempts + 2, MaxReprobeDelaySeconds);
            }
        }
        if (!probeNow && online != wasOnline) {
            probeAttempts_ = 0;
            ZYR_DEBUG(kServerOnlineChannel, "Transitioning from {0} to {1}", onlineStateName(wasOnline), onlineStateName(online));
            online_ = online;
            transition = true;
        }
    }
    if (probeNow) {
        // The session stays online until the ping answers.
        probeIsOnline();
        return;
    }
    if (reprobeDelay > 0) {
        scheduleReprobe(reprobeDelay);
    }
    if (transition) {
        afterTransition(online);
    }
}

void ServerImpl::scheduleReprobe(int seconds)
{
    const boost::weak_ptr<ServerImpl> weakSelf = shared_from_this();
    scheduler_.in(std::chrono::seconds(seconds), [weakSelf] {
        const ServerImplPtr self = weakSelf.lock();
        if (self && !self->isShutdown()) {
            self->probeIsOnline();
        }
    });
}

void ServerImpl::afterTransition(bool online)
{
    const boost::shared_ptr<DataStore> store = dataStore_.get();
    try {
        if (online) {
            getApp()->raiseEvent(boost::make_shared<ServerStatus::CameOnline>(getHandle()), DispatchType::WorkerThread);
        } else {
            getApp()->raiseEvent(boost::make_shared<ServerStatus::WentOffline>(), DispatchType::WorkerThread);
        }
        if (store) {
            if (const boost::shared_ptr<SyncLibraries> libraries = store->getSyncLibraries()) {
                libraries->invalidateLibraryRoot();
            }
        }
    } catch (...) {
        ZYR_LOG_EXCEPTION(kServerOnlineChannel, "Unexpected exception handling online transition");
    }
    if (!online) {
        return;
    }
    try {
        requestQueue_->tick();
        if (store) {
            if (const boost::shared_ptr<DownloadQueue> downloads = store->getDownloadQueue()) {
                downloads->scheduleTick();
            }
        }
        connectWebSocket();
    } catch (...) {
        ZYR_LOG_EXCEPTION(kServerOnlineChannel, "Unexpected exception handling online transition");
    }
}

RequestPtr ServerImpl::probeIsOnline()
{
    if (isInSafeMode()) {
        ZYR_DEBUG(kServerOnlineChannel, "Not connection probing the server because we are currently in safe mode.");
        return {};
    }
    ZYR_DEBUG(kServerOnlineChannel, "probeIsOnline attempts =  {0}", probeAttempts_.load());
    std::lock_guard<std::mutex> lock(probeMutex_);
    if (RequestPtr running = connectionProbe_.get()) {
        return running;
    }
    ++probeAttempts_;
    const RequestPtr probe = getRequestFactory()->makeRequest(PingPath);
    if (!probe) {
        return {};
    }
    probe->setTimeout(PingTimeoutSeconds);
    const ServerImplPtr self = shared_from_this();
    probe->getSignals().closed.connect([self](const RequestPtr& closed) { self->connectionProbeFinished(closed); });
    if (isOnlineAuthenticated()) {
        tokenController_->getToken()->applyTo(*probe);
    }
    // Recorded before it starts, so that its close, which may come at once
    // on another thread, finds it.
    connectionProbe_ = probe;
    try {
        probe->doStart();
    } catch (...) {
        // It never closes: drop it and its slot, which holds the session.
        connectionProbe_.reset();
        probe->disconnectAll();
        throw;
    }
    return probe;
}

void ServerImpl::connectionProbeFinished(const RequestPtr& request)
{
    const bool isCurrentProbe = request == connectionProbe_.get();
    Zyr::Assert(BOOST_CURRENT_FUNCTION, __FILE__, __LINE__, "_request == connectionProbe.get()", isCurrentProbe);
    // A session that was shut down (logged out, replaced) while its ping ran
    // must not log in again or announce a state that is no longer its own.
    if (!isShutdown()) {
        determineOnlineStatus(request);
    }
    std::lock_guard<std::mutex> lock(probeMutex_);
    connectionProbe_.reset();
}

RequestPtr ServerImpl::getConnectionProbe() const
{
    return connectionProbe_.get();
}

void ServerImpl::connectWebSocket()
{
    const SecurityPolicyConstPtr policy = getSecurityPolicy();
    if (!policy || !policy->getAllowWebsockets()) {
        return;
    }
    const boost::shared_ptr<WebSocketManager> manager = getWebSocketManager();
    if (!manager) {
        return;
    }
    if (manager->isConnected()) {
        ZYR_WARN(kServerOnlineChannel, "Tried to connect web socket, but it's already connected to {0}",
                 manager->getUrl());
        return;
    }
    manager->connect();
}

boost::shared_ptr<WebSocketManager> ServerImpl::getWebSocketManager()
{
    std::lock_guard<std::mutex> lock(webSocketMutex_);
    if (!webSocketManager_ && !isShutdown()) {
        const ServerAddressPtr address = getAddress();
        if (address) {
            webSocketManager_ = WebSocketManager::create(getHandle(), address->makeURL(WebSocketPath));
        }
    }
    return webSocketManager_;
}
