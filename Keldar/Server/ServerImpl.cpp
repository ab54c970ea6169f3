/*
 * Wires a server session together, takes it down again and answers the simple questions about it.
 * The constructor stores the configuration, checks safe mode and subscribes to the log upload
 * event; make then adds the parts that need a shared pointer to the session. Name, address,
 * version and policy come from the configuration, and without one the answer is empty or false.
 * Shutdown, run by the destructor at the latest, closes the push channel and ends the event
 * subscription.
 */
#include "Keldar/Server/ServerImpl.h"

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/DeviceInfo.h"
#include "Keldar/LoginState.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Server/RequestFactoryImpl.h"
#include "Keldar/Server/RequestQueue.h"
#include "Keldar/Server/TrustManager.h"
#include "Keldar/Server/WebSocketManager.h"
#include "Keldar/ServerConfig.h"
#include "Keldar/ServerModelImpl/DeviceAuditLogController.h"
#include "Keldar/ServerModelImpl/DeviceDataController.h"
#include "Keldar/ServerModelImpl/DeviceFormManagementController.h"
#include "Keldar/ServerModelImpl/DeviceLibraryManagementController.h"
#include "Keldar/ServerModelImpl/DeviceLinkController.h"
#include "Keldar/ServerModelImpl/DeviceLoginController.h"
#include "Keldar/ServerModelImpl/DeviceSyncController.h"
#include "Keldar/ServerModelImpl/DeviceUserController.h"
#include "Keldar/ServerModelImpl/SecurityPolicyController.h"
#include "Keldar/ServerModelImpl/ServerActionController.h"
#include "Keldar/UserPreferences.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/Task/Scheduler.h"
#include "Ostrum/VersionNumber.h"

#include <boost/make_shared.hpp>

#include <chrono>

ServerImplPtr ServerImpl::make(const ServerConfigPtr& config)
{
    return make(config, Scheduler::sharedInstance());
}

// The object must be owned by a shared pointer before the first part is made, since each part is
// handed the session itself. An empty configuration returns before anything is built or
// subscribed.
ServerImplPtr ServerImpl::make(const ServerConfigPtr& config, Scheduler& scheduler)
{
    if (!config) {
        return {};
    }
    const ServerImplPtr server = boost::make_shared<ServerImpl>(config, scheduler);
    // From here on the log upload handler can reach the session; an event raised earlier finds the
    // cell empty and is dropped.
    server->selfCell_->set(server);
    server->requestFactory_ = boost::make_shared<RequestFactoryImpl>(server);
    server->requestQueue_ = boost::make_shared<RequestQueue>(server);
    server->tokenController_ = boost::make_shared<AuthTokenController>(server);
    server->trustManager_ = boost::make_shared<TrustManager>(server);
    server->deviceAuditLogController_ = boost::make_shared<ServerModel::DeviceAuditLogController>(server);
    server->deviceDataController_ = boost::make_shared<ServerModel::DeviceDataController>(server);
    server->deviceLibraryManagementController_ =
        boost::make_shared<ServerModel::DeviceLibraryManagementController>(server);
    server->deviceLoginController_ = boost::make_shared<ServerModel::DeviceLoginController>(server);
    server->deviceUserController_ = boost::make_shared<ServerModel::DeviceUserController>(server);
    server->securityPolicyController_ = boost::make_shared<ServerModel::SecurityPolicyController>(server);
    server->serverActionController_ = boost::make_shared<ServerModel::ServerActionController>(server);
    server->deviceSyncController_ = boost::make_shared<ServerModel::DeviceSyncController>(server);
    server->deviceLinkController_ = boost::make_shared<ServerModel::DeviceLinkController>(server);
    // Decided once, here: on other devices the member stays empty for the whole session, so
    // callers of its getter must test the result.
    if (DeviceInfo::sharedInstance().isVelmorForms()) {
        server->deviceFormManagementController_ =
            boost::make_shared<ServerModel::DeviceFormManagementController>(server);
    }
    return server;
}

// The last send is set an hour back, beyond the 900 seconds of AuditLogBackgroundInterval: the
// first run of the audit job finds 3600 seconds gone and is not held back.
ServerImpl::ServerImpl(const ServerConfigPtr& config, Scheduler& scheduler)
    : lastAuditLogSendTime_(Time::currentSteadyTime() - std::chrono::seconds(3600)), scheduler_(scheduler)
{
    config_ = config;
    checkSafeMode();
    // The handler may run on the bus's threads while the session is being
    // destroyed: it holds only the cell, which the wiring fills with a weak
    // reference once the session is owned.
    const boost::shared_ptr<SelfCell> cell = selfCell_;
    EventBus::sharedInstance().subscribe(
        [cell](const EventPtr&) {
            // The locked pointer keeps the session alive until sendLogs returns.
            const ServerImplPtr session = cell->lock();
            if (session && !session->isShutdown()) {
                session->sendLogs();
            }
        },
        nextHandlerId(), typeid(AppEvents::RequestLogsUpload));
}

ServerImpl::~ServerImpl()
{
    // During destruction the virtual call resolves to this class's shutdown. Nothing it runs may
    // ask for getHandle, which throws once no shared pointer owns the object.
    if (!isShutdown()) {
        shutdown();
    }
}

void ServerImpl::shutdown()
{
    Server::shutdown();
    boost::shared_ptr<WebSocketManager> manager;
    {
        // The manager is moved out under the lock and disconnected after it: webSocketMutex_ is
        // not recursive, so a disconnect that led back to a method taking it would deadlock. The
        // swap also leaves the member empty, so the same manager is not disconnected twice.
        std::lock_guard<std::mutex> lock(webSocketMutex_);
        manager.swap(webSocketManager_);
    }
    if (manager) {
        manager->disconnect();
    }
    unsubscribeAll();
}

ServerPtr ServerImpl::getHandle()
{
    // Throws boost::bad_weak_ptr in the constructor too, where no shared pointer owns the session
    // yet.
    return shared_from_this();
}

boost::shared_ptr<const Server> ServerImpl::getHandle() const
{
    return shared_from_this();
}

boost::shared_ptr<AuthTokenController> ServerImpl::getMiddlewareTokenController()
{
    return tokenController_;
}

std::string ServerImpl::getLoggedInUsername()
{
    // The controller is empty until make has set it. The token is read once below, so a logout
    // between the test and the use cannot leave it empty.
    if (!tokenController_) {
        return {};
    }
    const AuthTokenPtr token = tokenController_->getToken();
    return token ? token->getCredentials().getUser() : std::string();
}

std::string ServerImpl::getName() const
{
    // Read once into a local, so the test and the later calls see the same configuration object
    // even if config_ changes meanwhile. The other methods that test config_ work the same way.
    const ServerConfigPtr config = config_.get();
    if (!config) {
        return {};
    }
    const std::string name = config->getName();
    if (!name.empty()) {
        return name;
    }
    const ServerAddressPtr address = config->getServerAddress();
    return address ? address->getHostName() : std::string();
}

std::string ServerImpl::getServerLoginName() const
{
    const ServerConfigPtr config = config_.get();
    return config ? config->getServerLoginName() : std::string();
}

std::string ServerImpl::getTenantName() const
{
    const ServerConfigPtr config = config_.get();
    return config ? config->getTenantName() : std::string();
}

std::string ServerImpl::getServerVersionString() const
{
    const ServerConfigPtr config = config_.get();
    return config ? config->getServerVersion() : std::string();
}

VersionNumberPtr ServerImpl::getServerVersionNumber() const
{
    const std::string text = getServerVersionString();
    return text.empty() ? VersionNumberPtr() : VersionNumber::read(text);
}

bool ServerImpl::versionIsAtLeast(int major, int minor, int revision) const
{
    const VersionNumberPtr version = getServerVersionNumber();
    // Not less than the wanted version, so an exact match passes: with 3.4.0 wanted, 3.4.0 and
    // 3.5.1 pass and 3.3.9 does not.
    return version && !(*version < VersionNumber(major, minor, revision, 0));
}

bool ServerImpl::allowsAnyUploads() const
{
    // A server that has not reported its version stops here, whatever its policy says.
    if (!versionIsAtLeast(2, 0, 0)) {
        return false;
    }
    const SecurityPolicyConstPtr policy = getSecurityPolicy();
    return policy && policy->isServerPolicy() && policy->getAllowTwoWaySync();
}

ServerAddressPtr ServerImpl::getAddress() const
{
    const ServerConfigPtr config = config_.get();
    return config ? config->getServerAddress() : ServerAddressPtr();
}

std::string ServerImpl::getUrl() const
{
    const ServerAddressPtr address = getAddress();
    return address ? address->toString() : std::string();
}

bool ServerImpl::isSameAddress(const ServerPtr& other) const
{
    if (!other) {
        return false;
    }
    const ServerAddressPtr theirs = other->getAddress();
    const ServerAddressPtr ours = getAddress();
    // Compares the addresses, not the pointers, so two sessions for the same server match. A
    // session without an address does not even match itself.
    return theirs && ours && *ours == *theirs;
}

bool ServerImpl::isDataStoreAvailable()
{
    // Needs both: an open store with an empty database id counts as unavailable, though
    // getDataStore still returns it.
    return dataStore_.get() && !getDatabaseID().empty();
}

boost::shared_ptr<DataStore> ServerImpl::getDataStore()
{
    return dataStore_.get();
}

RequestFactoryPtr ServerImpl::getRequestFactory()
{
    // Made once, by the wiring.
    return requestFactory_.get();
}

SecurityPolicyConstPtr ServerImpl::getSecurityPolicy() const
{
    const ServerConfigPtr config = config_.get();
    return config ? config->getSecurityPolicy() : SecurityPolicyConstPtr();
}

void ServerImpl::checkDeviceStatus()
{
    deviceLoginController_->checkDeviceStatus();
}

bool ServerImpl::isScheduledSyncEnabled() const
{
    const ServerConfigPtr config = config_.get();
    // Safe mode only masks the stored setting: with true in the configuration the answer is false
    // during safe mode and true again after it.
    return config && config->isScheduledSyncEnabled() && !isInSafeMode();
}

void ServerImpl::setScheduledSyncEnabled(bool enabled)
{
    const ServerConfigPtr config = config_.get();
    if (config) {
        config->setScheduledSyncEnabled(enabled);
        config->save();
    }
}

// Leaving does no work; the data store stays as it is.
void ServerImpl::leaveBrowseWorkflow() {}

void ServerImpl::addRecentOpenedOutNode(const boost::shared_ptr<Node>& node)
{
    std::lock_guard<std::mutex> lock(recentOpenedOutNodesMutex_);
    // Made on first use, so until a node is added getRecentOpenedOutNodes returns an empty
    // pointer, not an empty set.
    if (!recentOpenedOutNodes_) {
        recentOpenedOutNodes_ = boost::make_shared<NodeSet>();
    }
    recentOpenedOutNodes_->insert(node);
}

Server::NodeSetPtr ServerImpl::getRecentOpenedOutNodes()
{
    std::lock_guard<std::mutex> lock(recentOpenedOutNodesMutex_);
    return recentOpenedOutNodes_;
}

bool ServerImpl::isFirstTimeLoginToServer() const
{
    return firstTimeLoginToServer_.load();
}

void ServerImpl::setFirstTimeLoginToServer(bool firstTime)
{
    firstTimeLoginToServer_ = firstTime;
}

bool ServerImpl::getShouldShowGettingStartedAtLogin() const
{
    // A first login wins over the stored preference: with the preference off the answer is still
    // true. On later logins, missing preferences count as off.
    if (isFirstTimeLoginToServer()) {
        return true;
    }
    const boost::shared_ptr<UserPreferences> preferences = getApp()->getUserPreferences();
    return preferences && preferences->isShowGettingStartedAtLogin();
}

ServerConfigPtr ServerImpl::getConfig() const
{
    return config_.get();
}

// This and the controller getters below read their members without a lock, which holds only while
// nothing assigns them after make has returned.
boost::shared_ptr<ServerModel::DeviceAuditLogController> ServerImpl::getDeviceAuditLogController()
{
    return deviceAuditLogController_;
}

boost::shared_ptr<ServerModel::DeviceDataController> ServerImpl::getDeviceDataController()
{
    return deviceDataController_;
}

boost::shared_ptr<ServerModel::DeviceLibraryManagementController> ServerImpl::getDeviceLibraryManagementController()
{
    return deviceLibraryManagementController_;
}

boost::shared_ptr<ServerModel::DeviceLoginController> ServerImpl::getDeviceLoginController()
{
    return deviceLoginController_;
}

boost::shared_ptr<ServerModel::DeviceUserController> ServerImpl::getDeviceUserController()
{
    return deviceUserController_;
}

boost::shared_ptr<ServerModel::SecurityPolicyController> ServerImpl::getSecurityPolicyController()
{
    return securityPolicyController_;
}

boost::shared_ptr<ServerModel::ServerActionController> ServerImpl::getServerActionController()
{
    return serverActionController_;
}

boost::shared_ptr<ServerModel::DeviceSyncController> ServerImpl::getDeviceSyncController()
{
    return deviceSyncController_;
}

boost::shared_ptr<ServerModel::DeviceLinkController> ServerImpl::getDeviceLinkController()
{
    return deviceLinkController_;
}

boost::shared_ptr<ServerModel::DeviceFormManagementController> ServerImpl::getDeviceFormManagementController()
{
    return deviceFormManagementController_;
}

bool ServerImpl::getSupportsFullAck() const
{
    return versionIsAtLeast(3, 4, 0);
}

void ServerImpl::setLastFullSyncCompletedTimeToNow()
{
    const ServerConfigPtr config = config_.get();
    if (!config) {
        return;
    }
    // Without a login state there is nowhere to keep the time, and the call does nothing.
    if (const LoginStatePtr state = config->getLoginState()) {
        state->setLastFullSyncCompletedTimeToNow();
    }
}

void ServerImpl::setLibraryWarningSimulationStatus(int status)
{
    libraryWarningSimulationStatus_ = status;
}

int ServerImpl::getLibraryWarningSimulationStatus() const
{
    return libraryWarningSimulationStatus_.load();
}

std::string ServerImpl::getDatabaseID() const
{
    const ServerConfigPtr config = config_.get();
    // A missing configuration and a missing id look alike to callers: both give empty text, which
    // isDataStoreAvailable takes as no store.
    return config ? config->getDatabaseID() : std::string();
}

boost::shared_ptr<RequestQueue> ServerImpl::getRequestQueue() const
{
    return requestQueue_;
}
