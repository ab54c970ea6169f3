#pragma once
// CompoundFileManager: answers the core's CompoundFileNeedsProcessing for
// Outlook message nodes. A message is expanded into a folder of the data
// store (base / "CompoundFileManager" / "expandedNodes" / node-id file name /
// data hash): its page "__index.html", which becomes the node's readable
// file, and each file attachment under a safe, unique name; each attachment
// gets a member node and the message an "Attachments" list node over them.
// Opening a member reaches it through cachedInfo, which remembers the
// processor of every member made in this login: the written file, or the
// embedded message that is expanded in turn.
//
// The files are plain (not encrypted): they are the decrypted mail, so they
// are folders 0700 and files 0600, and a store's whole "CompoundFileManager"
// folder is removed once per run, at the first login success or the first
// expansion, whichever comes first (what an earlier run or a crash left).
// Within a run the files stay and are reused.
//
// Threads: the handlers run on the bridge's event queue (four threads), so
// several messages may expand at once; two events about one node run one
// after the other. Shared state is cachedInfo (a synchronised dictionary),
// the per-node locks and the clean-up guard; an expansion holds the guard
// shared, the removal of a store's folder holds it alone. The manager
// lives as long as the services object that owns it.

#include "Halvik/Async/Subscriptions.h"
#include "Halvik/Platform/Filesystem/FilePath.h"
#include "Halvik/Util/BaseError.h"
#include "Halvik/Util/SynchronizedDictionary.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>

namespace Pontrel {

class ApplicationServices;
class BridgeDelegateNodeSource;
class BridgeEventBus;
class CompoundFileManager;
class CompoundFileNeedsProcessing;
class DataStore;
class Node;
class NodeData;
class NodeID;

class ProcessingError : public Halvik::BaseError {
public:
    using Halvik::BaseError::BaseError;
};

// What one event is about. Throws BaseError "Could not initialise compound
// file processing" without node data, a node, a data store or the store's
// bridge node source.
class ProcessContext {
public:
    ProcessContext(CompoundFileManager& manager, std::shared_ptr<CompoundFileNeedsProcessing> event);

    CompoundFileManager& manager;
    const std::shared_ptr<CompoundFileNeedsProcessing> event;
    std::shared_ptr<NodeData> data;
    std::shared_ptr<Node> node;
    std::shared_ptr<NodeID> id;
    std::string key;
    std::shared_ptr<DataStore> datastore;
    std::shared_ptr<BridgeDelegateNodeSource> bridgeDelegateNodeSource;
};

class Processor {
public:
    virtual ~Processor() = default;
    virtual void process(ProcessContext& context) = 0;
};

class CachedNodeInfo {
public:
    std::shared_ptr<NodeID> id;
    std::shared_ptr<NodeID> compoundFile;
    std::shared_ptr<Processor> processor;
};

class CompoundFileManager {
public:
    static inline const std::string rootFolderName = "CompoundFileManager";
    static inline const std::string expandedNodesFolderName = "expandedNodes";
    static inline const std::string unknownHash = "unknown-hash";

    explicit CompoundFileManager(ApplicationServices& app);
    ~CompoundFileManager();
    CompoundFileManager(const CompoundFileManager&) = delete;
    CompoundFileManager& operator=(const CompoundFileManager&) = delete;

    // Any failure is logged ("Failed to process " + key) and ends the
    // data's processing as failed.
    void onCompoundFileNeedsProcessing(const std::shared_ptr<CompoundFileNeedsProcessing>& event);
    std::shared_ptr<Processor> findProcessor(const ProcessContext& context);

    void setInfo(const CachedNodeInfo& info);
    std::optional<CachedNodeInfo> getInfo(const std::shared_ptr<NodeID>& id) const;

    // Makes the root folder (ignoring a failure), not the expansion folder.
    static Halvik::FilePathPtr getNodeExpansionBasePath(const std::shared_ptr<DataStore>& datastore,
                                                       const std::shared_ptr<Node>& node);
    // base / "CompoundFileManager"; nullptr when the store has no base path.
    static Halvik::FilePathPtr rootFolder(const std::shared_ptr<DataStore>& datastore);

    // Removes the store's root folder, waiting for running expansions.
    void removeExpansions(const std::shared_ptr<DataStore>& datastore);
    // removeExpansions the first time a store is met in this run.
    void removeStaleExpansionsOnce(const std::shared_ptr<DataStore>& datastore);

    // Held shared while an expansion writes.
    std::shared_mutex& expansionGuard() { return expansionGuard_; }

    ApplicationServices& app;
    const std::shared_ptr<BridgeEventBus> eventBus;
    Halvik::Subscriptions subscriptions;
    Halvik::SynchronizedDictionary<std::string, CachedNodeInfo> cachedInfo;

private:
    void onLoginSuccess();
    // The lock of one node's expansion. The core may raise a second event
    // about a node's data before the first run ended, and its node data's
    // read path takes no lock: the runs take turns, the second finding the
    // first one's files.
    std::shared_ptr<std::mutex> nodeLock(const std::string& key);

    std::shared_ptr<CompoundFileManager*> self_;
    std::shared_mutex expansionGuard_;
    std::mutex cleanedLock_;
    // Base paths of the stores whose stale expansions are gone.
    std::set<std::string> cleaned_;
    std::mutex nodeLocksLock_;
    std::map<std::string, std::weak_ptr<std::mutex>> nodeLocks_;
};

} // namespace Pontrel
