#pragma once
// The Application of the core's test program: a settable current server,
// data store, key list and stored credentials (none of them set at first), a
// client configuration without a current server until a test sets one, the
// events handed to processEvent in order, and test doubles of the data
// store, its components and the configurations that record what they are
// asked. Each test runs in its own process, so a test
// sets what it needs and nothing leaks into another test.

#include "Keldar/Application.h"
#include "Keldar/ClientConfig.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/NodeData/NodeDataFactory.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Keldar/Data/NodeSource/BrowseSource.h"
#include "Keldar/Data/NodeSource/tests/IdleBrowseSource.h"
#include "Keldar/Data/RecentGroupFactory.h"
#include "Keldar/Data/Search.h"
#include "Keldar/Security/KeyList.h"
#include "Keldar/Security/StoredCredentials.h"
#include "Keldar/Server/Server.h"
#include "Keldar/Server/tests/TestServer.h"
#include "Keldar/ServerModelImpl/tests/FakeSecurityPolicy.h"
#include "Keldar/Util/Geolocation.h"
#include "Keldar/Workflow/ApplicationStateMachine.h"

#include <boost/make_shared.hpp>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace VelmorTest {

class TestApplication : public Application {
public:
    static TestApplication& instance();

    std::string getName() const override { return "VelmorDocs"; }
    void setIdleTimerEnabled(bool) override {}
    void setNetworkActivityIndicatorVisible(bool) override {}
    ServerConfigPtr getDemoConfig() const override { return {}; }
    // The configuration a test set (none at first).
    ServerConfigPtr getDefaultConfig() const override { return defaultConfig; }
    // What a test set (false at first, as the application answers).
    bool shouldSkipDemoOrManualConfig() const override { return skipDemoOrManualConfig.load(); }
    ServerConfigPtr defaultConfig;
    std::atomic<bool> skipDemoOrManualConfig{false};
    void run_loop(int, char**) override {}

    // The data store a test set (none at first), whatever the server has;
    // with dataStoreFromServer set and none set, the current server's, as
    // the application answers.
    boost::shared_ptr<DataStore> getDataStore() const override;
    std::atomic<bool> dataStoreFromServer{false};
    // NotInitialized until a test (or init) sets one.
    StoredCredentialsPtr getStoredCredentials() override;
    // Records the event, then hands it to the workflow when init made one.
    void processEvent(const EventPtr& event) override;
    // Records the flags and runs onWipe; the application's own wipe runs
    // only with realWipe set.
    void wipeDevice(bool removeConfiguration, bool exit, bool logOut) override;
    // Records the server, then completes the switch as the application does.
    void completeServerSwitch(const boost::shared_ptr<Server>& server) override;
    std::vector<boost::shared_ptr<Server>> completedSwitches() const;

    // Stored as the current server without shutting the previous one down.
    void setServer(const boost::shared_ptr<Server>& server) { storeServer(server); }
    void setDataStore(const boost::shared_ptr<DataStore>& dataStore);
    void setKeyList(const KeyListPtr& keyList) { storeKeyList(keyList); }
    void setClientConfig(const ClientConfigPtr& clientConfig) { storeClientConfig(clientConfig); }
    std::vector<EventPtr> processedEvents() const;
    // Forgets the processed events, wipe calls and completed switches (and
    // with them the sessions they hold).
    void clearRecords();

    void setLocalDataStore(const boost::shared_ptr<LocalDataStore>& localDataStore)
    {
        storeLocalDataStore(localDataStore);
    }
    struct WipeCall {
        bool removeConfiguration;
        bool exit;
        bool logOut;
    };
    std::vector<WipeCall> wipeCalls() const;
    // Run inside each wipeDevice call, when set (set it before the call).
    std::function<void()> onWipe;
    std::atomic<bool> realWipe{false};
    void setLocalDocumentAnnotationManager(const boost::shared_ptr<DocumentAnnotationManager>& manager)
    {
        storeLocalDocumentAnnotationManager(manager);
    }

private:
    mutable std::mutex mutex_;
    boost::shared_ptr<DataStore> dataStore_;
    std::vector<EventPtr> processedEvents_;
    std::vector<WipeCall> wipeCalls_;
    std::vector<boost::shared_ptr<Server>> completedSwitches_;
};

// The workflow machine the application's state makes in tests: it records
// what it is asked, in order ("start", "stop", or the event's class name).
class RecordingStateMachine : public ApplicationStateMachine {
public:
    // The machine made last; empty before the first.
    static boost::shared_ptr<RecordingStateMachine> last();
    // How many machines were made.
    static int made();

    void start() override;
    void stop() override;
    void processEvent(const EventPtr& event) override;
    std::vector<std::string> calls() const;
    std::vector<EventPtr> events() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<EventPtr> events_;
};

// The location service of the test programs: the fix a test sets (none,
// all 0, at first); records on which thread it was made.
class TestGeolocation : public Geolocation {
public:
    TestGeolocation();
    Coordinates getCurrentLocation() override
    {
        std::lock_guard<std::mutex> lock(fixMutex_);
        return fix_;
    }
    void setFix(const Coordinates& fix)
    {
        std::lock_guard<std::mutex> lock(fixMutex_);
        fix_ = fix;
    }
    void startTracking() override { tracking = true; }
    void stopTracking() override { tracking = false; }
    std::atomic<bool> tracking{false};
    const bool madeOnUIThread;

private:
    std::mutex fixMutex_;
    Coordinates fix_;
};

// A real server configuration with a fixed keychain key and, when given,
// the policy in place of the default one (in memory only: no database id).
class FakeServerConfig : public ServerConfig {
public:
    explicit FakeServerConfig(const std::string& keychainKey, const SecurityPolicyConstPtr& policy = {})
    {
        set_KeychainKey(keychainKey);
        if (policy) {
            saveSecurityPolicy(boost::const_pointer_cast<SecurityPolicy>(policy), "");
        }
    }
};

// The real client configuration; making a configuration current here never
// wipes.
class FakeClientConfig : public ClientConfig {
public:
    void setCurrentServerConfig(const ServerConfigPtr& config) { ClientConfig::setCurrentServerConfig(config, false); }
};

// Its security policy may be missing, which a real session's never is.
class FakeServer : public TestServer {
public:
    // A server whose policy answers the device-encryption question as told
    // (no value: the policy does not set it).
    static boost::shared_ptr<FakeServer> withDeviceEncryption(std::optional<bool> allow)
    {
        auto server = boost::make_shared<FakeServer>();
        server->securityPolicy = boost::make_shared<const FakeSecurityPolicy>(allow);
        return server;
    }
};

// Records the nodes written (with or without metadata merging), removed and
// searched; the minimum document version and the hits of a search are what
// a test sets.
class FakeNodeIndex : public NodeIndex {
public:
    NodePtr getNode(const NodeID& id) override;
    void commit() override;
    NodePtr getNodeFromIndex(const NodeID&) override { return {}; }
    NodeIDListPtr getChannelSiblingsForNode(NodePtr) override { return {}; }
    NodeIDListPtr listChildrenFor(const NodeID& id) override;
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID& id, Time::SteadyTimePoint since) override;
    // Records the query's text, then answers with resultsFor (an empty list
    // when unset).
    NodeIDListPtr listResultsFor(const Search& search) override
    {
        {
            std::lock_guard<std::mutex> lock(recordsMutex_);
            searchedQueries.push_back(search.queryToString());
        }
        return resultsFor ? resultsFor(search) : boost::make_shared<NodeIDList>();
    }
    void writeNode(NodePtr node) override
    {
        std::lock_guard<std::mutex> lock(recordsMutex_);
        mergedWrites.push_back(std::move(node));
    }
    void writeNode(NodePtr node, NoMetadataMerge, bool commitNow) override;
    void clearCache() override;
    void remove(const NodeID& id) override
    {
        std::lock_guard<std::mutex> lock(recordsMutex_);
        removed.push_back(id.toString());
    }
    bool isConsistent() override { return consistent; }
    void rebuild() override { ++rebuilds; }
    std::string getIndexPath() override { return indexPath; }
    // Answers minimumVersionNumber.
    int32_t getMinimumVersionNumber() override;
    void syncFinished() override { ++syncsFinished; }

    bool consistent = true;
    int rebuilds = 0;
    std::string indexPath;

    int32_t minimumVersionNumber = 2;
    // Run inside each commit, when set.
    std::function<void()> onCommit;
    std::atomic<int> commits{0};
    std::atomic<int> cacheClears{0};
    std::atomic<int> syncsFinished{0};
    struct Write {
        NodePtr node;
        bool commitNow;
    };
    // Guarded by the index's own lock: read it once the calls are done.
    std::vector<Write> writes;
    // Set before the searches run.
    std::function<NodeIDListPtr(const Search&)> resultsFor;
    // Guarded by the index's own lock: read them once the calls are done.
    std::vector<std::string> searchedQueries;
    std::vector<NodePtr> mergedWrites;
    std::vector<std::string> removed; // text forms, in call order

private:
    std::mutex recordsMutex_;
};

// Answers getNodeData and cachedNodeData with `handle` (or getNodeData
// throws when `failure` is set), counts the getNodeData calls and records
// the ids of the other operations as "name(text form)", in call order; any
// thread may call it. Paths are under `folder`, etags come from `etags`.
class FakeNodeDataFactory : public NodeDataFactory {
public:
    void deleteExistingData(const NodeID& id) override;
    void existingDataIsStale(const NodeID& id) override;
    void clearCache() override;
    void overwriteChannelNodeDataForNode(const NodeID& target, NodeIDPtr source) override;
    NodeDataInfoPtr getNodeDataInfoIfFileAndDataExist(NodePtr node) override;
    NodeDataHandlePtr getNodeData(const Node& node) override;
    boost::filesystem::path getDownloadedFilePath(const NodeID& id) const override;
    std::string calculateEtag(NodeIDPtr id) override;
    NodeDataHandlePtr cachedNodeData(const NodeID& id) override;
    void updataNodeDataInfo(boost::filesystem::path path, NodeDataInfo info) override;

    // A handle without data and without an info read.
    static NodeDataHandlePtr emptyHandle();

    // The recorded operations so far.
    std::vector<std::string> recorded() const;

    NodeDataHandlePtr handle;
    NodeDataInfoPtr info;
    bool failure = false;
    int calls = 0;
    std::atomic<int> cacheClears{0};
    boost::filesystem::path folder;
    std::map<std::string, std::string> etags; // by text form

private:
    void record(const std::string& entry) const;
    mutable std::mutex recordMutex_;
    mutable std::vector<std::string> recorded_;
};

class FakeBrowseSource : public VelmorTest::IdleBrowseSource<BrowseSource> {
public:
    NodePtr getNode(const NodeID&) override { return {}; }
    NodeIDListPtr listChildrenFor(const NodeID&) override { return {}; }
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID&, Time::SteadyTimePoint since) override { return since; }
    void refreshNode(const NodeID&) override {}
    void clearCacheFor(const NodeID& id) override;
    std::vector<std::string> cleared; // text forms, in call order
};

// The history keyed by text form; calls are recorded as "name(text, value)".
class FakeRecentGroupFactory : public RecentGroupFactory {
public:
    NodePtr getNode(const NodeID&) override { return {}; }
    NodeIDListPtr listChildrenFor(const NodeID&) override { return {}; }
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID&, Time::SteadyTimePoint since) override { return since; }
    void removeFromHistory(const NodeID& id) override;
    void updateRotation(const NodeIDPtr& id, double rotation) override;
    void updateScrollPos(const NodeIDPtr& id, double scrollPosition) override;
    void updateHQMode(const NodeIDPtr& id, bool hqMode) override;
    void updateNodeID(const NodeIDPtr& oldID, const NodeIDPtr& newID) override;
    double getRotation(const NodeIDPtr& id) override;
    double getScrollPos(const NodeIDPtr& id) override;
    bool getHQMode(const NodeIDPtr& id) override;
    HistoryBuffer getRawHistory() override { return {}; }

    struct Entry {
        double rotation = 0;
        double scrollPosition = 0;
        bool hqMode = false;
    };
    std::map<std::string, Entry> entries;
    std::vector<std::string> calls;
};

class FakeDataStore : public DataStore {
public:
    boost::shared_ptr<BrowseSource> getBrowseSource() override { return browseSource; }
    boost::shared_ptr<RecentGroupFactory> getRecentGroupFactory() override { return recentGroupFactory; }
    boost::shared_ptr<NodeIndex> getNodeIndex() override { return nodeIndex; }
    boost::shared_ptr<SyncLibraries> getSyncLibraries() override { return syncLibraries; }
    boost::shared_ptr<NodeDataFactory> getNodeDataFactory() override { return nodeDataFactory; }

    boost::shared_ptr<FakeBrowseSource> browseSource = boost::make_shared<FakeBrowseSource>();
    boost::shared_ptr<FakeRecentGroupFactory> recentGroupFactory = boost::make_shared<FakeRecentGroupFactory>();
    boost::shared_ptr<FakeNodeIndex> nodeIndex = boost::make_shared<FakeNodeIndex>();
    boost::shared_ptr<FakeNodeDataFactory> nodeDataFactory = boost::make_shared<FakeNodeDataFactory>();
    // None unless a test sets one.
    boost::shared_ptr<SyncLibraries> syncLibraries;

    // Components of the node's transfers and document operations: none
    // unless a test sets one.
    boost::shared_ptr<DownloadQueue> getDownloadQueue() override { return downloadQueue; }
    boost::shared_ptr<SyncController> getSyncController() override { return syncController; }
    boost::shared_ptr<WorkspaceSource> getWorkspaceSource() override { return workspaceSource; }
    boost::shared_ptr<PdfAttachmentSource> getPdfAttachmentSource() override { return pdfAttachmentSource; }
    boost::shared_ptr<EditingManager> getEditingManager() override { return editingManager; }
    boost::shared_ptr<DocumentAnnotationManager> getDocumentAnnotationManager() override
    {
        return documentAnnotationManager;
    }
    boost::shared_ptr<DownloadQueue> downloadQueue;
    boost::shared_ptr<SyncController> syncController;
    boost::shared_ptr<WorkspaceSource> workspaceSource;
    boost::shared_ptr<PdfAttachmentSource> pdfAttachmentSource;
    boost::shared_ptr<EditingManager> editingManager;
    boost::shared_ptr<DocumentAnnotationManager> documentAnnotationManager;

    boost::shared_ptr<LinkDocumentManager> getLinkDocumentManager() override { return linkDocumentManager; }
    boost::filesystem::path getBasePath() const override { return basePath; }
    bool isShutdown() const override { return shutDown.load(); }
    boost::shared_ptr<LinkDocumentManager> linkDocumentManager;
    boost::shared_ptr<NodeActionManager> nodeActionManager;
    boost::filesystem::path basePath;
    std::atomic<bool> shutDown{false};

    // The server a test sets (none at first).
    boost::shared_ptr<Server> getServer() override { return server; }
    boost::shared_ptr<Server> server;

    // The other components: none.
    boost::shared_ptr<NodeFactory> getNodeFactory() override;
    boost::shared_ptr<SavedSearches> getSavedSearches() override { return {}; }
    boost::shared_ptr<SearchesMenuSource> getSearchesMenuSource() override { return {}; }
    boost::shared_ptr<AuditLogQueue> getAuditLogQueue() override { return {}; }
    boost::shared_ptr<DeviceLibraries> getDeviceLibraries() override { return {}; }
    boost::shared_ptr<VersionedNodes> getVersionedNodes() override { return {}; }
    boost::shared_ptr<UploadQueue> getUploadQueue() override { return {}; }
    boost::shared_ptr<PendingUploadLister> getPendingUploadLister() override { return {}; }
    boost::shared_ptr<MainMenuFilter> getMainMenuFilter() override { return {}; }
    boost::shared_ptr<FormsSource> getFormsSource() override { return {}; }
    boost::shared_ptr<BridgeDelegateNodeSource> getBridgeDelegateNodeSource() override { return {}; }
    boost::shared_ptr<SearchFactory> getSearchFactory() override { return {}; }
    boost::shared_ptr<NodeActionManager> getNodeActionManager() override { return nodeActionManager; }
    boost::shared_ptr<SavedUIState> getSavedUIState() override { return {}; }
    bool verifyIndex() override { return true; }
    void rebuildIndex(boost::shared_ptr<ProgressStage>) override {}
};

} // namespace VelmorTest
