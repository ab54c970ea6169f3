// The session's dispatch and online state: every queued request reports its
// close here, and its status decides whether to go online, offline, ping or
// log in again.

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/DownloadQueue.h"
#include "Keldar/Data/NodeSource/SyncLibraries.h"
#include "Keldar/Data/SyncController.h"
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
    const bool ping = isPingRequest(request);
    switch (status) {
    case 302:
        if (!login && isAuthenticated()) {
            renewSession(request, true);
        }
        break;
    case 200:
        if (!login && !isLogoutRequest(request) && isAuthenticated()) {
            if (ping && !isOnlineAuthenticated()) {
                // The server is back but the client holds no session of it
                // (an offline sign-in, a session whose time ran out): the
                // login's completion brings the session online, so nothing
                // that needs a session goes out before it has one.
                renewSession(request, true);
            } else {
                setOnline(true, true);
            }
        } else if (isLogoutRequest(request)) {
            setOnline(false, true);
        }
        recordServerSighting();
        break;
    case 0:
        if (ping) {
            setOnline(false, true);
        } else {
            probeIsOnline();
        }
        break;
    case 401:
    case 403:
        if (!login && isAuthenticated()) {
            renewSession(request, ping);
        }
        break;
    default:
        break;
    }
    // A ping that started no login, or the end of a login, answers what the
    // held requests wait for.
    if ((login || ping) && !tokenController_->isLoggingIn()) {
        requestQueue_->setHeld(false);
    }
}

bool ServerImpl::carriedAnOlderSession(const Request& request)
{
    const AuthTokenPtr token = tokenController_->getToken();
    if (!token->isOnlineAuthenticated()) {
        return false;
    }
    // One sent with no session at all went out before this session began
    // (a ping after an offline sign-in whose online login has since
    // answered): its refusal says nothing of the session now held.
    const Request::HeaderMap& headers = request.getRequestHeaders();
    const auto cookie = headers.find("Cookie");
    return cookie == headers.end() || cookie->second != "JSESSIONID=" + token->getSessionID();
}

// Every refusal that comes while the question is open joins it: the requests
// in flight when the server dropped the session close one after another,
// and each would otherwise ping, or log in, once more. Their owners send
// them again; the queue keeps those waiting until the ping or the login has
// answered, and then starts them with the session current at that time.
void ServerImpl::renewSession(const RequestPtr& request, bool logInNow)
{
    if (carriedAnOlderSession(*request)) {
        // A login since it went out has replaced that session: its owner's
        // next try carries the new one.
        return;
    }
    requestQueue_->setHeld(true);
    if (tokenController_->isLoggingIn()) {
        return;
    }
    bool asked = false;
    try {
        if (logInNow) {
            tokenController_->tryValidateOnline();
            asked = tokenController_->isLoggingIn();
        } else if (const RequestPtr probe = probeIsOnline()) {
            // One that closed already has answered (its close may have run
            // before the hold).
            asked = !probe->hasClosed();
        }
    } catch (...) {
        requestQueue_->setHeld(false);
        throw;
    }
    if (!asked && !tokenController_->isLoggingIn()) {
        requestQueue_->setHeld(false);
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
        // Signed in is enough: a session whose renewal failed while the
        // server was away must still find it again, and log in then.
        if (allowReprobe && !online && isAuthenticated()) {
            const std::int32_t attempts = probeAttempts_.load();
            // A ping that went out before the session came online and has
            // now failed is still recorded while its close runs here: asking
            // for a probe would return it and start none.
            const RequestPtr recorded = connectionProbe_.get();
            const bool recordedHasClosed = recorded && recorded->hasClosed();
            if (attempts == 0 && wasOnline && !recordedHasClosed) {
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
    if (store) {
        resumeWorkAfterOutage();
    }
}

// What waited for the server goes on at once, on the worker pool: the audit
// sending and policy refresh (their timed chain is armed again if it had
// ended), and the sync, whose end arms the sync timer again. A sync that is
// running is asked to run once more after it, as it may have given up
// before the server was back.
void ServerImpl::resumeWorkAfterOutage()
{
    const boost::weak_ptr<ServerImpl> weakSelf = shared_from_this();
    WorkQueue::sharedInstance().perform(
        [weakSelf] {
            const ServerImplPtr self = weakSelf.lock();
            if (!self || self->isShutdown() || !self->isOnline() || !self->isDataStoreAvailable()) {
                return;
            }
            try {
                self->sendAuditLogsAndUpdateSecurityPolicies();
                const boost::shared_ptr<DataStore> store = self->getDataStore();
                const boost::shared_ptr<SyncController> sync = store ? store->getSyncController() : nullptr;
                if (!sync || !self->isScheduledSyncEnabled() || !sync->isScheduleEnabled()) {
                    return;
                }
                if (sync->canRequestSync() && !sync->isSyncInProgress()) {
                    sync->syncRequested(false);
                } else {
                    sync->setNeedsRetry(true);
                }
            } catch (...) {
                ZYR_LOG_EXCEPTION(kServerOnlineChannel, "Unexpected exception resuming work after coming online");
            }
        },
        DispatchType::WorkerThread);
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
    if (!isOnlineAuthenticated()) {
        // The server refuses a push channel without a session.
        ZYR_DEBUG(kServerOnlineChannel, "Not connecting the web socket without a session");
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
