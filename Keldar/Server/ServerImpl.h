#pragma once
// ServerImpl: the server session. Made only by make (Server::newServer),
// inside a shared pointer, wired with its request factory, request queue,
// token controller, trust manager and REST controllers; nothing is started
// until a caller asks.
//
// Online state: learned from the answers of the requests it dispatches
// (determineOnlineStatus) and from a ping (probeIsOnline), never polled.
// While the server stays unreachable and the user is signed in (with a
// session or without one, its renewal having failed), pings are repeated on
// the session's scheduler after min(attempts + 2, 15) seconds; a scheduled
// ping holds the session weakly. Coming online with a data store sends the
// audit queue, refreshes the policy and asks for a sync at once.
// Transitions are serialised by a small mutex; their events are raised, and
// the queues kicked, outside it, on the caller's thread.
//
// Session renewal: a refusal of the session a request carried (401, 403,
// 302), or a ping that finds the server back while the client holds no
// session, holds the request queue and asks once, by a ping or a login;
// refusals while that runs join it, and one answered for a session a login
// has since replaced asks nothing. The queue is let go when the ping has
// answered without starting a login, or the login has ended; what waited
// then starts with the session of that moment. Coming online without a
// session is left to the login, so the push channel never opens without one.
//
// Safe mode keeps the session offline; it is on at construction only when
// both marker files exist (SAFE_MODE_FLAG and the sync controller's
// WAS_SYNCING_FLAG in the configuration folder), and its recursive mutex
// also guards the marker file.
//
// Threads: any thread may call it. The configuration, data store, probe,
// factory and push channel sit in atomic holders; flags are atomics; the
// members set by the wiring are written before the session is shared.
// Callbacks that may outlive the session (scheduled pings, wipe checks,
// certificate decisions) hold it weakly.
//
// Data store: made by a completed login (or the browse workflow's return)
// under the recursive dataStoreMutex_, for the configuration's database id;
// taken out and shut down by shutdownDatastore and endSession. Its
// node-viewed connection holds the session, so a session with a store lives
// until the store is shut down.

#include "Keldar/Data/NodeViewedAction.h"
#include "Keldar/Server/Server.h"
#include "Keldar/Server/ServerRef.h"
#include "Ostrum/AtomicPtr.h"
#include "Ostrum/HasEventHandlers.h"
#include "Ostrum/ThreadSafe.h"
#include "Ostrum/Time.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

class RequestQueue;
class Scheduler;
class TrustManager;

class ServerImpl : public Server, public boost::enable_shared_from_this<ServerImpl>, private HasEventHandlers {
public:
    static constexpr const char* PingPath = "/device/ping";
    static constexpr const char* WebSocketPath = "/device/websocket";
    static constexpr const char* LogUploadPath = "/device/logging/log";
    static constexpr const char* CrashReportPath = "/device/logging/crash";
    static constexpr const char* DeviceIdHeader = "X-Velmor-DeviceId";
    static constexpr const char* InstallIdHeader = "X-Velmor-InstallId";
    static constexpr const char* OctetStreamType = "application/octet-stream";
    static constexpr const char* CrashReportPostDataName = "crashReporterJson";
    static constexpr int PingTimeoutSeconds = 15;
    static constexpr int MaxReprobeDelaySeconds = 15;

    // The wiring of Server::newServer. Re-probes go through the given
    // scheduler (the shared one by default), which must outlive the
    // session's scheduled work.
    static boost::shared_ptr<ServerImpl> make(const boost::shared_ptr<ServerConfig>& config);
    static boost::shared_ptr<ServerImpl> make(const boost::shared_ptr<ServerConfig>& config, Scheduler& scheduler);

    ServerImpl(const boost::shared_ptr<ServerConfig>& config, Scheduler& scheduler);
    ~ServerImpl() override;

    // --- Server.
    void shutdown() override;
    boost::shared_ptr<Server> getHandle() override;
    boost::shared_ptr<const Server> getHandle() const override;
    boost::shared_ptr<AuthTokenController> getMiddlewareTokenController() override;
    std::string getLoggedInUsername() override;
    std::string getName() const override;
    std::string getServerLoginName() const override;
    std::string getTenantName() const override;
    std::string getServerVersionString() const override;
    boost::shared_ptr<VersionNumber> getServerVersionNumber() const override;
    bool versionIsAtLeast(int major, int minor, int revision) const override;
    bool allowsAnyUploads() const override;
    ServerAddressPtr getAddress() const override;
    std::string getUrl() const override;
    bool isSameAddress(const boost::shared_ptr<Server>& other) const override;
    bool isDataStoreAvailable() override;
    void shutdownDatastore() override;
    bool isInSafeMode() const override;
    void setSafeMode(bool enable) override;
    boost::shared_ptr<DataStore> getDataStore() override;
    boost::shared_ptr<SSLCertSummary> getSavedCert() const override;
    void saveCert(const boost::shared_ptr<SSLCertSummary>& cert) override;
    bool acceptCert(const boost::shared_ptr<SSLValidationInfo>& info) override;
    void clearSavedCert() override;
    void acceptCertAsync(const boost::shared_ptr<SSLValidationInfo>& info,
                         const std::function<void(bool)>& callback) override;
    RequestFactoryPtr getRequestFactory() override;
    RequestPtr endSession() override;
    void sendLogs() override;
    RequestPtr sendCrashReport(const std::string& report) override;
    bool tryOfflineLogin() override;
    bool isOnline() override;
    RequestPtr probeIsOnline() override;
    void determineOnlineStatus(const boost::signals2::connection& connection, const RequestPtr& request) override;
    void determineOnlineStatus(const RequestPtr& request) override;
    SecurityPolicyConstPtr getSecurityPolicy() const override;
    void writeAuditLogEntry(AuditLog::ActionType type, const std::string& message, const NodeIDPtr& channelNode,
                            const NodeIDPtr& library) override;
    void sendAuditLogsAndUpdateSecurityPolicies() override;
    void checkForAutoWipe() override;
    void checkDeviceStatus() override;
    bool isScheduledSyncEnabled() const override;
    void setScheduledSyncEnabled(bool enabled) override;
    void leaveBrowseWorkflow() override;
    void reEnterBrowseWorkflow() override;
    void addRecentOpenedOutNode(const boost::shared_ptr<Node>& node) override;
    NodeSetPtr getRecentOpenedOutNodes() override;
    void connectWebSocket() override;
    boost::shared_ptr<WebSocketManager> getWebSocketManager() override;
    bool isFirstTimeLoginToServer() const override;
    void setFirstTimeLoginToServer(bool firstTime) override;
    bool getShouldShowGettingStartedAtLogin() const override;
    boost::shared_ptr<ServerConfig> getConfig() const override;
    boost::shared_ptr<ServerModel::DeviceAuditLogController> getDeviceAuditLogController() override;
    boost::shared_ptr<ServerModel::DeviceDataController> getDeviceDataController() override;
    boost::shared_ptr<ServerModel::DeviceLibraryManagementController> getDeviceLibraryManagementController() override;
    boost::shared_ptr<ServerModel::DeviceLoginController> getDeviceLoginController() override;
    boost::shared_ptr<ServerModel::DeviceUserController> getDeviceUserController() override;
    boost::shared_ptr<ServerModel::SecurityPolicyController> getSecurityPolicyController() override;
    boost::shared_ptr<ServerModel::ServerActionController> getServerActionController() override;
    boost::shared_ptr<ServerModel::DeviceSyncController> getDeviceSyncController() override;
    boost::shared_ptr<ServerModel::DeviceLinkController> getDeviceLinkController() override;
    boost::shared_ptr<ServerModel::DeviceFormManagementController> getDeviceFormManagementController() override;
    bool getSupportsFullAck() const override;
    void setLastFullSyncCompletedTimeToNow() override;
    void setLibraryWarningSimulationStatus(int status) override;
    int getLibraryWarningSimulationStatus() const override;
    void enqueue(const RequestPtr& request, RequestPriority priority) override;
    void cancel(const RequestPtr& request) override;
    void middlewareTokenUpdated(bool success, const boost::shared_ptr<JsonWrapper>& response, bool online,
                                const std::string& reason, const std::string& message) override;

    // --- The session's own operations.

    std::string getDatabaseID() const;
    // Sets the safe-mode flag from the two marker files; changes neither.
    void checkSafeMode();
    // The transition; every caller passes allowReprobe true except a
    // logout.
    void setOnline(bool online, bool allowReprobe);
    // A 200 answer: the login state's last-online time is now, in memory at
    // once and in its file through a queued save.
    void recordServerSighting();
    // The close handler of the ping.
    void connectionProbeFinished(const RequestPtr& request);
    // The ping in flight; empty when none runs.
    RequestPtr getConnectionProbe() const;
    // The request queue the wiring made.
    boost::shared_ptr<RequestQueue> getRequestQueue() const;
    // The scheduler the session's timers run on; its clock is the session's
    // time for the components of its data store too.
    Scheduler& getScheduler() const { return scheduler_; }

    // --- Form-data recovery upload (AppEvents::RequestTroubleshootingFormDataUpload).
    static constexpr const char* ReportFilenameHeader = "X-Velmor-Report-Filename";
    static constexpr const char* FormRecoveryReportName = "kvq.data.recovery";
    static constexpr const char* FormRecoveryFileName = "form-recovery.dump";
    // Sends every file of the data store's "forms/data" (but "Info" and
    // "*.hasUnqueuedSave") and "forms/archive" as one multipart report, at
    // once and outside the queue, and raises FinishedUploadingRecoveryData
    // with its outcome. Nothing without a data store; a body that cannot be
    // built (a missing folder, an unreadable file) throws, sends nothing
    // and leaves no file behind. Runs on the caller's thread.
    void sendFormData();

    // --- Audit log.
    // The slot login completion connects to Node::nodeWasViewed: turns a
    // view, e-mail or open-in of channel content, or the opening of a
    // library, into an audit entry. Any thread.
    void nodeWasViewed(const NodeIDPtr& id, NodeViewedAction action, const std::string& message);
    // The scheduled run of sendAuditLogsAndUpdateSecurityPolicies: holds the
    // session weakly, so a pending run never keeps it alive.
    class ScheduleAuditLogAndSecurityPolicySync : public HasServerRef {
    public:
        using HasServerRef::HasServerRef;
        void operator()() const;
    };
    // Set while a run of that chain waits in the scheduler; the run clears
    // it before it works, so an outside call meanwhile does the work but
    // starts no second chain.
    std::atomic<bool> auditRunPending_{false};
    std::atomic<bool> wipeCheckPending_{false};
    // Set while a save of the last-online time waits on the main worker
    // queue; the save clears it before it writes.
    std::atomic<bool> lastOnlineSaveQueued_{false};
    // While backgrounded the job works at most once per this interval.
    static constexpr std::chrono::seconds AuditLogBackgroundInterval{900};
    // The delay before the job's next run.
    static constexpr std::chrono::seconds AuditLogResendDelay{30};

    // --- The data store of a login.

    // Stores a new database id in the configuration and makes the data
    // store available; the configuration is saved only when that succeeded.
    // An id that names no folder of the data-store root is refused: logged,
    // never stored.
    void setDatabaseID(const std::string& newDatabaseID);
    // Makes the data store for the database id, unless one is open, then
    // sends the audit logs, checks for the automatic wipe, writes the login
    // audit entry and raises ServerStatus::DataStoreAvailable; all under
    // dataStoreMutex_ (recursive: setDatabaseID re-enters it). False without
    // a database id or when any step failed (logged); a store made before
    // the failure stays.
    bool makeDataStoreAvailable();

private:
    // A weak reference to the session that event handlers may read while
    // the wiring sets it.
    class SelfCell {
    public:
        void set(const boost::shared_ptr<ServerImpl>& self)
        {
            std::lock_guard<std::mutex> lock(mutex_);
            self_ = self;
        }
        boost::shared_ptr<ServerImpl> lock() const
        {
            std::lock_guard<std::mutex> lock(mutex_);
            return self_.lock();
        }

    private:
        mutable std::mutex mutex_;
        boost::weak_ptr<ServerImpl> self_;
    };

    bool isOnlineAuthenticated();
    bool isAuthenticated();
    void scheduleReprobe(int seconds);
    void afterTransition(bool online);
    // Coming online with a data store: audit sending, policy refresh and
    // the sync go on at once, and their timers with them.
    void resumeWorkAfterOutage();
    // A request for the path with the two identity headers.
    RequestPtr makeTroubleshootingRequest(const std::string& path);
    void applyToken(Request& request);
    // The server refused the session the request carried, or a ping found
    // the client without one: holds the queue and asks once, by a ping or
    // (logInNow) a login; a login already running is joined.
    void renewSession(const RequestPtr& request, bool logInNow);
    // Whether a login since the request went out gave a session other than
    // the one it carried.
    bool carriedAnOlderSession(const Request& request);

    Zyr::AtomicPtr<ServerConfig> config_;
    std::recursive_mutex dataStoreMutex_;
    boost::shared_ptr<AuthTokenController> tokenController_;
    Zyr::AtomicPtr<Request> connectionProbe_;
    mutable std::mutex probeMutex_;
    Zyr::AtomicPtr<DataStore> dataStore_;
    boost::shared_ptr<RequestQueue> requestQueue_;
    std::atomic<bool> online_{false};
    std::mutex recentOpenedOutNodesMutex_;
    NodeSetPtr recentOpenedOutNodes_;
    std::atomic<std::int32_t> probeAttempts_{0};
    std::mutex webSocketMutex_;
    boost::shared_ptr<WebSocketManager> webSocketManager_;
    // When the audit job last did its work; runs of several chains read and
    // write it from the worker pool.
    std::atomic<Time::SteadyTimePoint> lastAuditLogSendTime_;
    Zyr::AtomicPtr<RequestFactory> requestFactory_;
    boost::shared_ptr<TrustManager> trustManager_;
    std::atomic<bool> firstTimeLoginToServer_{false};
    mutable Zyr::ThreadSafe<bool> safeMode_;
    boost::shared_ptr<ServerModel::DeviceAuditLogController> deviceAuditLogController_;
    boost::shared_ptr<ServerModel::DeviceDataController> deviceDataController_;
    boost::shared_ptr<ServerModel::DeviceLibraryManagementController> deviceLibraryManagementController_;
    boost::shared_ptr<ServerModel::DeviceLoginController> deviceLoginController_;
    boost::shared_ptr<ServerModel::DeviceUserController> deviceUserController_;
    boost::shared_ptr<ServerModel::SecurityPolicyController> securityPolicyController_;
    boost::shared_ptr<ServerModel::ServerActionController> serverActionController_;
    boost::shared_ptr<ServerModel::DeviceSyncController> deviceSyncController_;
    boost::shared_ptr<ServerModel::DeviceLinkController> deviceLinkController_;
    boost::shared_ptr<ServerModel::DeviceFormManagementController> deviceFormManagementController_;
    std::atomic<int> libraryWarningSimulationStatus_{0};

    Scheduler& scheduler_;
    const boost::shared_ptr<SelfCell> selfCell_ = boost::make_shared<SelfCell>();
    // Serialises the online/offline decisions of setOnline.
    std::mutex transitionMutex_;
};

using ServerImplPtr = boost::shared_ptr<ServerImpl>;
