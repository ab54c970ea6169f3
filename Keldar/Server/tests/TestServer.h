#pragma once
// A server session for tests: a fixed address and name, a request factory
// that makes TestRequests and records their paths, an enqueue that adds the
// token controller's cookie (when one is set), records what it is handed
// and pushes it on a real RequestQueue, a settable online flag (online at
// first), and whatever data store, security policy, configuration, version
// and token controller the test sets (possibly none, which a real session
// never has). It records the token controller's reports, the saved
// certificate in memory and the log uploads asked for. Make it with
// boost::make_shared. It answers the rest of the session interface with
// settable flags and counters. Its records are locked: enqueue runs on the main
// worker queue, reports on the requests' threads.

#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Server/RequestFactoryImpl.h"
#include "Keldar/Server/RequestQueue.h"
#include "Keldar/Server/SSLCertSummary.h"
#include "Keldar/Server/SSLValidationInfo.h"
#include "Keldar/Server/Server.h"
#include "Keldar/Server/tests/TestRequest.h"
#include "Keldar/ServerConfig.h"
#include "Ostrum/VersionNumber.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace VelmorTest {

// The session's catalogue over requests of its own: every catalogue row
// makes its request through makeRequest(path), here a TestRequest without
// the location headers.
class TestRequestFactory : public RequestFactoryImpl {
public:
    explicit TestRequestFactory(const boost::shared_ptr<Server>& server) : RequestFactoryImpl(server), server_(server) {}

    using RequestFactoryImpl::makeRequest;

    RequestPtr makeRequest(const std::string& path) override
    {
        const boost::shared_ptr<Server> server = server_.lock();
        if (!server)
            return RequestPtr();
        auto request = boost::make_shared<TestRequest>(server, path);
        if (onMake)
            onMake(request);
        std::lock_guard<std::mutex> lock(mutex_);
        paths_.push_back(path);
        made_.push_back(request);
        return request;
    }

    std::vector<std::string> paths() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return paths_;
    }

    // Runs on each new request before it is handed out (set it before any
    // request is made), so a test can script requests that code makes.
    std::function<void(const boost::shared_ptr<TestRequest>&)> onMake;

    boost::shared_ptr<TestRequest> lastRequest() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return made_.empty() ? boost::shared_ptr<TestRequest>() : made_.back();
    }

    // Fails (503) every request that has not closed, then forgets them all:
    // a request left open keeps its handlers, and what they hold, alive.
    void closeOpenRequests()
    {
        std::vector<boost::shared_ptr<TestRequest>> made;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            made.swap(made_);
        }
        for (const auto& request : made) {
            const Request::Status status = request->getStatus();
            if (status != Request::goodClosed && status != Request::badClosed)
                request->respond(503);
        }
    }

private:
    boost::weak_ptr<Server> server_;
    mutable std::mutex mutex_;
    std::vector<std::string> paths_;
    std::vector<boost::shared_ptr<TestRequest>> made_;
};

class TestServer : public Server, public boost::enable_shared_from_this<TestServer> {
public:
    static constexpr const char* Address = "https://velmor.example";

    struct Enqueued {
        RequestPtr request;
        RequestPriority priority;
    };

    // One call of middlewareTokenUpdated.
    struct TokenReport {
        bool success;
        JsonWrapperPtr response;
        bool online;
        std::string reason;
        std::string message;
    };

    boost::shared_ptr<DataStore> getDataStore() override { return dataStore; }
    bool isDataStoreAvailable() override { return static_cast<bool>(dataStore); }
    SecurityPolicyConstPtr getSecurityPolicy() const override { return securityPolicy; }

    ServerAddressPtr getAddress() const override { return address_; }

    RequestFactoryPtr getRequestFactory() override { return testFactory(); }

    boost::shared_ptr<TestRequestFactory> testFactory()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!factory_)
            factory_ = boost::make_shared<TestRequestFactory>(shared_from_this());
        return factory_;
    }

    // Recorded once the queue has it, so a test that saw the record may
    // answer the request.
    void enqueue(const RequestPtr& request, RequestPriority priority) override
    {
        if (const auto controller = getMiddlewareTokenController())
            controller->getToken()->applyTo(*request);
        const boost::weak_ptr<TestServer> weakSelf = shared_from_this();
        request->getSignals().closed.connect_extended(
            [weakSelf](const boost::signals2::connection& connection, const RequestPtr& closed) {
                if (const auto self = weakSelf.lock())
                    self->determineOnlineStatus(connection, closed);
            });
        ++enqueuing_;
        requestQueue()->push(request, priority);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            enqueued_.push_back({request, priority});
        }
        --enqueuing_;
    }

    // No enqueue is part-way: a request the queue already ran (and whose
    // effects a test saw) may not be recorded until its enqueue returns.
    bool enqueuesSettled() const { return enqueuing_.load() == 0; }

    void cancel(const RequestPtr& request) override { requestQueue()->cancel(request); }

    // Only counts; the session derives its online state here.
    void determineOnlineStatus(const boost::signals2::connection& connection, const RequestPtr& request) override
    {
        connection.disconnect();
        determineOnlineStatus(request);
    }
    void determineOnlineStatus(const RequestPtr&) override { ++closedRequests; }

    bool isOnline() override { return online.load(); }
    bool isShutdown() const override { return shutDown.load(); }
    std::string getName() const override { return name; }

    boost::shared_ptr<RequestQueue> requestQueue()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!queue_)
            queue_ = boost::make_shared<RequestQueue>(shared_from_this());
        return queue_;
    }

    std::vector<Enqueued> enqueued() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return enqueued_;
    }

    int getLibraryWarningSimulationStatus() const override { return libraryWarningSimulationStatus; }

    ServerConfigPtr getConfig() const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return config_;
    }
    void setConfig(const ServerConfigPtr& config)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        config_ = config;
    }
    VersionNumberPtr getServerVersionNumber() const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return version_;
    }
    void setServerVersionNumber(const VersionNumberPtr& version)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        version_ = version;
    }
    boost::shared_ptr<AuthTokenController> getMiddlewareTokenController() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return tokenController_;
    }
    void setMiddlewareTokenController(const boost::shared_ptr<AuthTokenController>& controller)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tokenController_ = controller;
    }

    void middlewareTokenUpdated(bool success, const JsonWrapperPtr& response, bool online, const std::string& reason,
                                const std::string& message) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tokenReports_.push_back({success, response, online, reason, message});
    }
    std::vector<TokenReport> tokenReports() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return tokenReports_;
    }

    // In memory: the configuration is neither read nor saved.
    SSLCertSummaryPtr getSavedCert() const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return savedCert_ ? boost::make_shared<SSLCertSummary>(savedCert_->clone())
                          : SSLCertSummaryPtr();
    }
    void saveCert(const SSLCertSummaryPtr& cert) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        savedCert_ = cert ? boost::make_shared<SSLCertSummary>(cert->clone())
                          : SSLCertSummaryPtr();
        ++saveCertCalls;
    }
    void clearSavedCert() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        savedCert_.reset();
        ++clearSavedCertCalls;
    }

    void sendLogs() override { ++sendLogsCalls; }
    bool isScheduledSyncEnabled() const override { return scheduledSyncEnabled.load(); }

    std::atomic<int> saveCertCalls{0};
    std::atomic<int> clearSavedCertCalls{0};
    std::atomic<int> sendLogsCalls{0};
    std::atomic<bool> scheduledSyncEnabled{true};

    boost::shared_ptr<DataStore> dataStore;
    SecurityPolicyConstPtr securityPolicy;
    int libraryWarningSimulationStatus = 0;
    std::atomic<bool> online{true};
    std::atomic<bool> shutDown{false};
    std::atomic<int> closedRequests{0};
    std::string name = "Test server";

private:
    const ServerAddressPtr address_ = ServerAddress::make(Address);
    mutable std::mutex mutex_;
    boost::shared_ptr<TestRequestFactory> factory_;
    boost::shared_ptr<RequestQueue> queue_;
    std::vector<Enqueued> enqueued_;
    std::atomic<int> enqueuing_{0};
    ServerConfigPtr config_;
    VersionNumberPtr version_;
    boost::shared_ptr<AuthTokenController> tokenController_;
    std::vector<TokenReport> tokenReports_;
    SSLCertSummaryPtr savedCert_;

public:
    // --- The session as the application drives it: each call is counted;
    // shutdown marks the session shut down, shutdownDatastore drops the
    // data store (running onShutdownDatastore first, when set).
    void shutdown() override
    {
        ++shutdownCalls;
        shutDown = true;
    }
    void checkDeviceStatus() override { ++deviceStatusChecks; }
    RequestPtr probeIsOnline() override
    {
        ++onlineProbes;
        return {};
    }
    void shutdownDatastore() override
    {
        if (onShutdownDatastore)
            onShutdownDatastore();
        ++datastoreShutdowns;
        dataStore.reset();
    }
    std::string getServerVersionString() const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return versionString_;
    }
    void setServerVersionString(const std::string& version)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        versionString_ = version;
    }
    std::atomic<int> shutdownCalls{0};
    std::atomic<int> deviceStatusChecks{0};
    std::atomic<int> onlineProbes{0};
    std::atomic<int> datastoreShutdowns{0};
    std::function<void()> onShutdownDatastore;

private:
    std::string versionString_;

public:
    // --- The rest of the session interface: flags a test may set, calls
    // counted or recorded. Certificate decisions answer acceptCertAnswer,
    // the asynchronous one on the calling thread; a crash report is only
    // recorded.
    boost::shared_ptr<Server> getHandle() override { return shared_from_this(); }
    boost::shared_ptr<const Server> getHandle() const override { return shared_from_this(); }
    std::string getLoggedInUsername() override
    {
        const auto controller = getMiddlewareTokenController();
        return controller ? controller->getCurrentUsername() : std::string();
    }
    std::string getServerLoginName() const override
    {
        const ServerConfigPtr config = getConfig();
        return config ? config->getServerLoginName() : std::string();
    }
    std::string getTenantName() const override
    {
        const ServerConfigPtr config = getConfig();
        return config ? config->getTenantName() : std::string();
    }
    bool versionIsAtLeast(int major, int minor, int revision) const override
    {
        const VersionNumberPtr version = getServerVersionNumber();
        return version && !(*version < VersionNumber(major, minor, revision, 0));
    }
    bool allowsAnyUploads() const override { return anyUploadsAllowed.load(); }
    std::string getUrl() const override { return address_->toString(); }
    bool isSameAddress(const boost::shared_ptr<Server>& other) const override
    {
        const ServerAddressPtr otherAddress = other ? other->getAddress() : ServerAddressPtr();
        return otherAddress && *otherAddress == *address_;
    }
    bool isInSafeMode() const override { return safeMode.load(); }
    void setSafeMode(bool enable) override { safeMode = enable; }
    bool acceptCert(const SSLValidationInfoPtr&) override
    {
        ++acceptCertCalls;
        return acceptCertAnswer.load();
    }
    void acceptCertAsync(const SSLValidationInfoPtr& info, const std::function<void(bool)>& callback) override
    {
        const bool accepted = acceptCert(info);
        if (callback)
            callback(accepted);
    }
    RequestPtr sendCrashReport(const std::string& report) override
    {
        std::lock_guard<std::mutex> lock(restMutex_);
        crashReports_.push_back(report);
        return {};
    }
    std::vector<std::string> crashReports() const
    {
        std::lock_guard<std::mutex> lock(restMutex_);
        return crashReports_;
    }
    void setScheduledSyncEnabled(bool enabled) override { scheduledSyncEnabled = enabled; }
    void leaveBrowseWorkflow() override {}

    // --- Login, logout and the wipe check: counted; endSession drops the
    // data store and hands out no request, tryOfflineLogin answers
    // offlineLoginAnswer.
    void reEnterBrowseWorkflow() override { ++browseReEntries; }
    bool tryOfflineLogin() override
    {
        ++offlineLoginTries;
        return offlineLoginAnswer.load();
    }
    RequestPtr endSession() override
    {
        ++endSessionCalls;
        shutdownDatastore();
        return {};
    }
    void checkForAutoWipe() override { ++autoWipeChecks; }
    std::atomic<int> browseReEntries{0};
    std::atomic<int> offlineLoginTries{0};
    std::atomic<bool> offlineLoginAnswer{false};
    std::atomic<int> endSessionCalls{0};
    std::atomic<int> autoWipeChecks{0};
    void addRecentOpenedOutNode(const boost::shared_ptr<Node>& node) override
    {
        std::lock_guard<std::mutex> lock(restMutex_);
        if (!recentOpenedOutNodes_)
            recentOpenedOutNodes_ = boost::make_shared<NodeSet>();
        recentOpenedOutNodes_->insert(node);
    }
    NodeSetPtr getRecentOpenedOutNodes() override
    {
        std::lock_guard<std::mutex> lock(restMutex_);
        return recentOpenedOutNodes_;
    }
    void connectWebSocket() override { ++webSocketConnects; }
    boost::shared_ptr<WebSocketManager> getWebSocketManager() override
    {
        std::lock_guard<std::mutex> lock(restMutex_);
        return webSocketManager_;
    }
    void setWebSocketManager(const boost::shared_ptr<WebSocketManager>& manager)
    {
        std::lock_guard<std::mutex> lock(restMutex_);
        webSocketManager_ = manager;
    }
    bool isFirstTimeLoginToServer() const override { return firstTimeLogin.load(); }
    void setFirstTimeLoginToServer(bool firstTime) override { firstTimeLogin = firstTime; }
    bool getShouldShowGettingStartedAtLogin() const override { return firstTimeLogin.load(); }

    boost::shared_ptr<ServerModel::DeviceAuditLogController> getDeviceAuditLogController() override
    {
        return deviceAuditLogController;
    }
    boost::shared_ptr<ServerModel::DeviceDataController> getDeviceDataController() override
    {
        return deviceDataController;
    }
    boost::shared_ptr<ServerModel::DeviceLibraryManagementController> getDeviceLibraryManagementController() override
    {
        return deviceLibraryManagementController;
    }
    boost::shared_ptr<ServerModel::DeviceLoginController> getDeviceLoginController() override
    {
        return deviceLoginController;
    }
    boost::shared_ptr<ServerModel::DeviceUserController> getDeviceUserController() override
    {
        return deviceUserController;
    }
    boost::shared_ptr<ServerModel::SecurityPolicyController> getSecurityPolicyController() override
    {
        return securityPolicyController;
    }
    boost::shared_ptr<ServerModel::ServerActionController> getServerActionController() override
    {
        return serverActionController;
    }
    boost::shared_ptr<ServerModel::DeviceSyncController> getDeviceSyncController() override
    {
        return deviceSyncController;
    }
    boost::shared_ptr<ServerModel::DeviceLinkController> getDeviceLinkController() override
    {
        return deviceLinkController;
    }
    boost::shared_ptr<ServerModel::DeviceFormManagementController> getDeviceFormManagementController() override
    {
        return deviceFormManagementController;
    }
    bool getSupportsFullAck() const override { return versionIsAtLeast(3, 4, 0); }
    void setLastFullSyncCompletedTimeToNow() override { ++fullSyncCompletions; }
    void setLibraryWarningSimulationStatus(int status) override { libraryWarningSimulationStatus = status; }

    std::atomic<bool> anyUploadsAllowed{true};
    std::atomic<bool> safeMode{false};
    std::atomic<bool> acceptCertAnswer{true};
    std::atomic<int> acceptCertCalls{0};
    std::atomic<int> webSocketConnects{0};
    std::atomic<bool> firstTimeLogin{false};
    std::atomic<int> fullSyncCompletions{0};
    // Set before the session is shared with other threads.
    boost::shared_ptr<ServerModel::DeviceAuditLogController> deviceAuditLogController;
    boost::shared_ptr<ServerModel::DeviceDataController> deviceDataController;
    boost::shared_ptr<ServerModel::DeviceLibraryManagementController> deviceLibraryManagementController;
    boost::shared_ptr<ServerModel::DeviceLoginController> deviceLoginController;
    boost::shared_ptr<ServerModel::DeviceUserController> deviceUserController;
    boost::shared_ptr<ServerModel::SecurityPolicyController> securityPolicyController;
    boost::shared_ptr<ServerModel::ServerActionController> serverActionController;
    boost::shared_ptr<ServerModel::DeviceSyncController> deviceSyncController;
    boost::shared_ptr<ServerModel::DeviceLinkController> deviceLinkController;
    boost::shared_ptr<ServerModel::DeviceFormManagementController> deviceFormManagementController;

    // --- Audit: entries are recorded, sends counted.
    struct AuditEntry {
        AuditLog::ActionType type;
        std::string message;
        NodeIDPtr channelNode;
        NodeIDPtr library;
    };
    void writeAuditLogEntry(AuditLog::ActionType type, const std::string& message, const NodeIDPtr& channelNode,
                            const NodeIDPtr& library) override
    {
        std::lock_guard<std::mutex> lock(restMutex_);
        auditEntries_.push_back({type, message, channelNode, library});
    }
    std::vector<AuditEntry> auditEntries() const
    {
        std::lock_guard<std::mutex> lock(restMutex_);
        return auditEntries_;
    }
    void sendAuditLogsAndUpdateSecurityPolicies() override { ++auditSends; }
    std::atomic<int> auditSends{0};

private:
    mutable std::mutex restMutex_;
    std::vector<AuditEntry> auditEntries_;
    std::vector<std::string> crashReports_;
    NodeSetPtr recentOpenedOutNodes_;
    boost::shared_ptr<WebSocketManager> webSocketManager_;
};

} // namespace VelmorTest
