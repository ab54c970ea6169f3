#pragma once
// Server: the session with one server, from login to logout. It owns that
// server's request factory, request queue, token controller, trust manager,
// REST controllers, push channel and, while a user is logged in, its data
// store; it derives the server's online state from the answers of queued
// requests. Abstract; ServerImpl is the session itself and is made only by
// newServer, inside a shared pointer. Objects it owns keep weak references
// to it. Any thread may call it.

#include "Keldar/Security/AuditLog.h"
#include "Keldar/Server/Request.h"
#include "Keldar/Server/RequestFactory.h"
#include "Keldar/Server/RequestPriority.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Ostrum/Component.h"
#include "Ostrum/ServerAddress.h"

#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/signals2/connection.hpp>
#include <fmt/ostream.h>

#include <functional>
#include <ostream>
#include <set>
#include <string>

class AuthTokenController;
class DataStore;
class JsonWrapper;
class Node;
class SSLCertSummary;
class SSLValidationInfo;
class ServerConfig;
class VersionNumber;
class WebSocketManager;

namespace ServerModel {
class DeviceAuditLogController;
class DeviceDataController;
class DeviceLibraryManagementController;
class DeviceLoginController;
class DeviceUserController;
class SecurityPolicyController;
class ServerActionController;
class DeviceSyncController;
class DeviceLinkController;
class DeviceFormManagementController;
} // namespace ServerModel

class Server : public Zyr::Component, private boost::noncopyable {
public:
    // Ordered by the node object's identity: one entry per node object.
    using NodeSet = std::set<boost::shared_ptr<Node>>;
    using NodeSetPtr = boost::shared_ptr<NodeSet>;

    // The safe-mode marker in the configuration folder.
    static constexpr const char* SAFE_MODE_FLAG = "safe_mode.txt";

    // A session for the configuration, wired with its request factory,
    // request queue, token controller, trust manager and controllers;
    // nothing is started. Empty for an empty configuration. Defined by the
    // session's implementation (and by each test program).
    static boost::shared_ptr<Server> newServer(const boost::shared_ptr<ServerConfig>& config);

    // init, shutdown and isShutdown are Zyr::Component's; shutdown of the
    // session also closes the push channel and leaves the event bus.
    ~Server() override;

    // The session itself, from its weak self reference.
    virtual boost::shared_ptr<Server> getHandle() = 0;
    virtual boost::shared_ptr<const Server> getHandle() const = 0;
    // The session's token controller, made with the session; never empty.
    virtual boost::shared_ptr<AuthTokenController> getMiddlewareTokenController() = 0;
    // The user name of the token's credentials; empty without a token.
    virtual std::string getLoggedInUsername() = 0;
    // The display name, else the address's host name, else empty.
    virtual std::string getName() const = 0;
    virtual std::string getServerLoginName() const = 0;
    virtual std::string getTenantName() const = 0;
    // The server's version text as last reported; empty while unknown.
    virtual std::string getServerVersionString() const = 0;
    // The server's version; empty while it is not known.
    virtual boost::shared_ptr<VersionNumber> getServerVersionNumber() const = 0;
    // False while the version is unknown.
    virtual bool versionIsAtLeast(int major, int minor, int revision) const = 0;
    // Servers from 2.0 whose own policy allows two-way sync.
    virtual bool allowsAnyUploads() const = 0;
    // The address every request path is resolved against.
    virtual ServerAddressPtr getAddress() const = 0;
    virtual std::string getUrl() const = 0;
    // False when either side has no address.
    virtual bool isSameAddress(const boost::shared_ptr<Server>& other) const = 0;
    // Whether the session has an open data store.
    virtual bool isDataStoreAvailable() = 0;
    // Shuts the session's data store down and forgets it.
    virtual void shutdownDatastore() = 0;
    // Safe mode keeps the session offline; it persists as SAFE_MODE_FLAG.
    virtual bool isInSafeMode() const = 0;
    virtual void setSafeMode(bool enable) = 0;
    // The session's data store; empty when none is open.
    virtual boost::shared_ptr<DataStore> getDataStore() = 0;

    // The certificate summary the configuration keeps under "SavedCert", or
    // empty.
    virtual boost::shared_ptr<SSLCertSummary> getSavedCert() const = 0;
    // Stores the summary as "SavedCert" and saves the configuration.
    virtual void saveCert(const boost::shared_ptr<SSLCertSummary>& cert) = 0;
    // The trust manager's decision, on the calling thread.
    virtual bool acceptCert(const boost::shared_ptr<SSLValidationInfo>& info) = 0;
    // Removes "SavedCert" and saves the configuration.
    virtual void clearSavedCert() = 0;
    // The trust manager's decision on the worker pool, handed to the
    // callback there; never called once the session is gone.
    virtual void acceptCertAsync(const boost::shared_ptr<SSLValidationInfo>& info,
                                 const std::function<void(bool)>& callback) = 0;

    // Made on the first call and kept; never empty.
    virtual RequestFactoryPtr getRequestFactory() = 0;
    // Ends the login: shuts the data store down, queues the logout (not
    // awaited), drops the session token and goes offline. The session object
    // stays; the next login makes a new one. Returns the logout request.
    virtual RequestPtr endSession() = 0;
    // Uploads the pending log files to the server.
    virtual void sendLogs() = 0;
    // Starts one upload of the crash report and returns its request.
    virtual RequestPtr sendCrashReport(const std::string& report) = 0;
    // Checks the stored credentials when the policy allows offline login and
    // a database id is known; true when the user is now logged in offline
    // with a data store.
    virtual bool tryOfflineLogin() = 0;

    // Online and not in safe mode.
    virtual bool isOnline() = 0;
    // Starts a ping unless one is in flight; the ping, or empty in safe mode.
    virtual RequestPtr probeIsOnline() = 0;
    // The handler Server::enqueue connects to each request's closed signal
    // (an extended slot, so it gets its own connection, which it
    // disconnects): derives the online state from the request's code.
    virtual void determineOnlineStatus(const boost::signals2::connection& connection, const RequestPtr& request) = 0;
    virtual void determineOnlineStatus(const RequestPtr& request) = 0;

    // The policy the configuration holds; present for every current server.
    virtual SecurityPolicyConstPtr getSecurityPolicy() const = 0;

    // --- Audit log.
    // Appends one entry to the data store's current audit log when the
    // policy allows audit logging; either node may be empty. Without a data
    // store the entry is dropped.
    virtual void writeAuditLogEntry(AuditLog::ActionType type, const std::string& message,
                                    const NodeIDPtr& channelNode, const NodeIDPtr& library) = 0;
    // Closes the current audit log into a batch, starts sending the audit
    // queue and refreshes the security policy, then runs again 30 seconds
    // later, until the data store is gone. Each outside call starts a chain
    // of its own. Never throws.
    virtual void sendAuditLogsAndUpdateSecurityPolicies() = 0;
    // Wipes the device (ending the process) when the server was last seen
    // online longer ago than the policy's check-in time; then checks again
    // in 30 seconds, for as long as the data store stays available.
    virtual void checkForAutoWipe() = 0;

    // Asks the session's device-login controller for a device status check.
    virtual void checkDeviceStatus() = 0;
    // Whether timer-driven syncs are enabled for the server (never in safe
    // mode).
    virtual bool isScheduledSyncEnabled() const = 0;
    virtual void setScheduledSyncEnabled(bool enabled) = 0;
    virtual void leaveBrowseWorkflow() = 0;
    // Makes the data store available again (after the browse workflow was
    // left).
    virtual void reEnterBrowseWorkflow() = 0;

    // Nodes opened in other applications during the session; empty before
    // the first.
    virtual void addRecentOpenedOutNode(const boost::shared_ptr<Node>& node) = 0;
    virtual NodeSetPtr getRecentOpenedOutNodes() = 0;

    // Opens the push channel when the policy allows it.
    virtual void connectWebSocket() = 0;
    // Made on first use; empty when the session has no address.
    virtual boost::shared_ptr<WebSocketManager> getWebSocketManager() = 0;

    virtual bool isFirstTimeLoginToServer() const = 0;
    virtual void setFirstTimeLoginToServer(bool firstTime) = 0;
    virtual bool getShouldShowGettingStartedAtLogin() const = 0;

    // The server's configuration.
    virtual boost::shared_ptr<ServerConfig> getConfig() const = 0;

    virtual boost::shared_ptr<ServerModel::DeviceAuditLogController> getDeviceAuditLogController() = 0;
    virtual boost::shared_ptr<ServerModel::DeviceDataController> getDeviceDataController() = 0;
    virtual boost::shared_ptr<ServerModel::DeviceLibraryManagementController>
    getDeviceLibraryManagementController() = 0;
    virtual boost::shared_ptr<ServerModel::DeviceLoginController> getDeviceLoginController() = 0;
    virtual boost::shared_ptr<ServerModel::DeviceUserController> getDeviceUserController() = 0;
    virtual boost::shared_ptr<ServerModel::SecurityPolicyController> getSecurityPolicyController() = 0;
    virtual boost::shared_ptr<ServerModel::ServerActionController> getServerActionController() = 0;
    virtual boost::shared_ptr<ServerModel::DeviceSyncController> getDeviceSyncController() = 0;
    virtual boost::shared_ptr<ServerModel::DeviceLinkController> getDeviceLinkController() = 0;
    // Empty outside the forms edition.
    virtual boost::shared_ptr<ServerModel::DeviceFormManagementController> getDeviceFormManagementController() = 0;

    // Servers from 3.4 take full sync acknowledgements.
    virtual bool getSupportsFullAck() const = 0;
    virtual void setLastFullSyncCompletedTimeToNow() = 0;

    // The library-warning simulation status of the session: 0 unless set
    // (through the C interface); while 1 or 2 every library node reports
    // the other warning state.
    virtual void setLibraryWarningSimulationStatus(int status) = 0;
    virtual int getLibraryWarningSimulationStatus() const = 0;

    // Takes a request over from Request::enqueue, on the main worker queue,
    // adds the session cookie and hands it to the session's request queue.
    virtual void enqueue(const RequestPtr& request, RequestPriority priority) = 0;
    // Asks the request queue, on the main worker queue, to withdraw the
    // request while it waits.
    virtual void cancel(const RequestPtr& request) = 0;
    // Every outcome of a validation by the token controller: the online
    // form carries the server's reply, the offline form an empty document;
    // reason and message are the login-failure status and text (empty on
    // success).
    virtual void middlewareTokenUpdated(bool success, const boost::shared_ptr<JsonWrapper>& response, bool online,
                                        const std::string& reason, const std::string& message) = 0;
};

using ServerPtr = boost::shared_ptr<Server>;

// "Server(<name>, <address>)".
std::ostream& operator<<(std::ostream& out, const Server& server);

template <>
struct fmt::formatter<Server> : fmt::ostream_formatter {};
