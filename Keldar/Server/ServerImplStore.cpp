// The data store of a login: made when the login completes (online or
// offline), shut down at logout. Making it sends what the audit log holds,
// starts the wipe check and records the login in the audit log.

#include "Keldar/Application.h"
#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Data/DeviceInfo.h"
#include "Keldar/Data/LocalDataStoreMigration.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeCache.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/LoginState.h"
#include "Keldar/Security/AuditLog.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Server/ServerImpl.h"
#include "Keldar/Server/ServerStatus.h"
#include "Keldar/Server/WebSocketManager.h"
#include "Keldar/ServerConfig.h"
#include "Ostrum/Debug/Assert.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/Task/WorkQueue.h"

#include <boost/exception/diagnostic_information.hpp>
#include <boost/make_shared.hpp>

namespace {

const char* const kServerStoreChannel = "Server";
const char* const kLogoutPath = "/device/authorization/logout";

} // namespace

void ServerImpl::setDatabaseID(const std::string& newDatabaseID)
{
    const ServerConfigPtr config = config_.get();
    if (!config) {
        return;
    }
    try {
        // The id names a folder that a wipe or a change of server removes
        // whole: one that would lie outside the data-store root is not kept.
        DataStoreImpl::getBasePath(newDatabaseID);
    } catch (const DataStoreImpl::DataStoreImplException&) {
        ZYR_ERROR(kServerStoreChannel, "Refusing the database ID \"{0}\" of {1}: it names no folder of the data store",
                  newDatabaseID, static_cast<const Server&>(*this));
        return;
    }
    const std::string databaseID = getDatabaseID();
    ZYR_ASSERT(databaseID.empty() || databaseID != newDatabaseID);
    ZYR_DEBUG(kServerStoreChannel, "Setting DB ID to {0} for {1}", newDatabaseID,
              static_cast<const Server&>(*this));
    config->setDatabaseID(newDatabaseID);
    if (makeDataStoreAvailable()) {
        Application& app = *getApp();
        ZYR_ASSERT(app.hasCurrentServerConfig());
        config->save();
    }
}

bool ServerImpl::makeDataStoreAvailable()
{
    std::lock_guard<std::recursive_mutex> lock(dataStoreMutex_);
    const ServerPtr handle = getHandle();
    const std::string databaseID = getDatabaseID();
    const bool dataStore = static_cast<bool>(dataStore_.get());
    ZYR_ASSERT(!dataStore && !databaseID.empty());
    if (databaseID.empty()) {
        ZYR_ERROR(kServerStoreChannel, "databaseID is {0}", "empty");
        return false;
    }
    try {
        boost::shared_ptr<DataStore> store = dataStore_.get();
        const bool made = !store;
        if (!store) {
            const ServerImplPtr self = shared_from_this();
            // Until the store owns it, the connection (which holds the
            // session) is ended here if the store cannot be made.
            boost::signals2::scoped_connection viewed(Node::nodeWasViewed.connect(
                [self](NodeIDPtr id, NodeViewedAction action, std::string text) {
                    self->nodeWasViewed(id, action, text);
                },
                boost::signals2::at_back));
            const DataStoreImplPtr made = boost::make_shared<DataStoreImpl>(handle, databaseID, viewed);
            viewed.release();
            made->init();
            dataStore_ = made;
            store = made;
            LocalDataStoreMigration::startMigrationTask();
        }
        sendAuditLogsAndUpdateSecurityPolicies();
        checkForAutoWipe();
        // A store made again (a return to the foreground) is no new login.
        if (made) {
            const bool online = isOnlineAuthenticated();
            const boost::shared_ptr<DeviceInfo> device = getApp()->getDeviceInfo();
            writeAuditLogEntry(AuditLog::Login,
                               fmt::format("User {0} logged into {1} ({3}) on device {2}", getLoggedInUsername(),
                                           device->getProductName(), device->getName(),
                                           online ? "online" : "offline"),
                               {}, {});
        }
        getApp()->processEvent(boost::make_shared<ServerStatus::DataStoreAvailable>(store));
        return true;
    } catch (const boost::exception& error) {
        ZYR_LOG_EXCEPTION(kServerStoreChannel,
                          fmt::format("Could not make datastore available: {0}", boost::diagnostic_information(error)));
    } catch (...) {
        ZYR_LOG_EXCEPTION(kServerStoreChannel, "Unexpected exception making the datastore available.");
    }
    return false;
}

void ServerImpl::reEnterBrowseWorkflow()
{
    makeDataStoreAvailable();
}

bool ServerImpl::tryOfflineLogin()
{
    const SecurityPolicyConstPtr policy = getSecurityPolicy();
    if (!policy || !policy->isAllowOfflineLogin()) {
        ZYR_DEBUG(kServerStoreChannel, "Security policy forbids offline login");
        return false;
    }
    if (getDatabaseID().empty()) {
        return false;
    }
    // Reports to middlewareTokenUpdated on this thread, which makes the
    // store on success.
    tokenController_->tryValidateOffline();
    const AuthTokenPtr token = tokenController_->getToken();
    if (token && token->isAuthenticated() && !isDataStoreAvailable() && !makeDataStoreAvailable()) {
        ZYR_ERROR(kServerStoreChannel, "Logged in offline but the datastore is not valid - cannot continue.");
    }
    if (!isDataStoreAvailable()) {
        return false;
    }
    return token && token->isOfflineAuthenticated();
}

RequestPtr ServerImpl::endSession()
{
    ZYR_DEBUG(kServerStoreChannel, "endSession");
    shutdownDatastore();
    NodeFactory::sharedInstance().getNodeCache().flush();
    // Handed over here, not through Request::enqueue: the cookie is taken
    // and the request started while the session is still online and its
    // token valid.
    const RequestPtr logout = getRequestFactory()->makeRequest(kLogoutPath);
    enqueue(logout, RequestPriority::High);
    tokenController_->invalidate();
    setOnline(false, false);
    getApp()->setNetworkActivityIndicatorVisible(false);
    boost::shared_ptr<WebSocketManager> manager;
    {
        std::lock_guard<std::mutex> webSocketLock(webSocketMutex_);
        manager = webSocketManager_;
    }
    if (manager && manager->isConnected()) {
        manager->disconnect();
    }
    if (const ServerConfigPtr config = config_.get()) {
        if (const LoginStatePtr state = config->getLoginState()) {
            state->setWasLoggedInAtLastBackgroundOrExit(false);
        }
    }
    ZYR_DEBUG(kServerStoreChannel, "Calling WorkQueue::shutdownAndRestart");
    WorkQueue::sharedInstance().shutdownAndRestart();
    ZYR_DEBUG(kServerStoreChannel, "Finished endSession");
    return logout;
}

void ServerImpl::shutdownDatastore()
{
    // Taken out first, so no new reader finds it; shut down outside the
    // mutex. Holders of a copy keep the shut-down store alive until they let
    // it go.
    boost::shared_ptr<DataStore> store = dataStore_.get();
    while (store && !dataStore_.compareAndSet(store, {})) {
        store = dataStore_.get();
    }
    if (const DataStoreImplPtr impl = boost::dynamic_pointer_cast<DataStoreImpl>(store)) {
        impl->shutdown();
    }
}
