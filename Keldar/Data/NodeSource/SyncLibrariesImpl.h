#pragma once
// SyncLibrariesImpl: the synchronised libraries of one data store, read from
// "Libraries.json" in the store's folder (key type NodeState), which only
// the library request writes: the request saves the server's answer there
// and the library phase then reloads it. A store left by an older version
// keeps the list in the text archive "Libraries.txt" instead, which is read
// (never written) while no "Libraries.json" exists.
//
// The libraries map is replaced whole by every load and never changed once
// published, so a reader that took the pointer works on a consistent
// snapshot. The recursive libraries lock guards the pointer and is held for
// a whole load and for the look-ups that resolve nodes through the node
// factory, which calls back into getNode and listChildrenFor on the same
// thread. The time of the last load, the expiry of every list this source
// makes, is one atomic value.
//
// A library request that fails, or whose answer is cut off, leaves the
// file, the map and the load time as they were: an unreachable server is
// never taken for a server that dropped the user's libraries.
//
// Threads: init on the data store's thread; sync and the completions of
// the library request on the main worker queue; everything else on any
// thread. Request handlers and posted tasks hold this object weakly.

#include "Keldar/Data/NodeIDCollections.h"
#include "Keldar/Data/NodeSource/SyncLibraries.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Server/Request.h"
#include "Keldar/Server/ServerRef.h"
#include "Ostrum/AtomicPtr.h"
#include "Ostrum/ConcurrentHashMap.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/signals2/connection.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <unordered_set>
#include <vector>

class NodeFactory;
class SyncController;

// One library: its node, its child list (channel-node identities) and its
// server record over the same JSON object; the legacy import leaves the
// record empty. Copied by value; the child list is shared, never changed.
// A library may list thousands of children: channel nodes are kept as
// their values alone (in order, and sorted for the look-up every updated
// node makes); only a list with other identities keeps them whole.
struct LibraryHolder {
    LibraryHolder() = default;
    LibraryHolder(NodePtr node, NodeIDListPtr children, boost::shared_ptr<ServerModel::LibraryDTO> record);
    // Channel-node children by value, in the server's order.
    LibraryHolder(NodePtr node, std::vector<std::int64_t> channelNodeChildren,
                  boost::shared_ptr<ServerModel::LibraryDTO> record);

    // A new list of the children, in order; null when the library has none
    // listed (the legacy import of a library without children).
    NodeIDListPtr children() const;
    bool hasChild(const NodeID& id) const;

    NodePtr node;
    boost::shared_ptr<ServerModel::LibraryDTO> record;

private:
    using ChildSet = std::unordered_set<NodeIDPtr, NodeIDPtrHasher, NodeIDPtrEqualTo>;

    boost::shared_ptr<const std::vector<std::int64_t>> channelNodeChildren_;
    boost::shared_ptr<const std::vector<std::int64_t>> sortedChildren_;
    // Only for a list that names other identities too.
    NodeIDListPtr otherChildren_;
    boost::shared_ptr<const ChildSet> otherChildSet_;
};

// Keyed by the library id (the 64-bit value of the library's identity).
using LibrariesMap = Zyr::ConcurrentHashMap<long long, LibraryHolder>;
using LibrariesMapPtr = boost::shared_ptr<LibrariesMap>;

class SyncLibrariesImpl : public SyncLibraries,
                          public boost::enable_shared_from_this<SyncLibrariesImpl>,
                          public HasDataStoreRef {
public:
    static constexpr const char* LIBRARIES_FILE = "Libraries.json";

    // Registers as lister of the libraries root, source of libraries and
    // form libraries, and lister of libraries; loads nothing yet.
    explicit SyncLibrariesImpl(const boost::shared_ptr<DataStore>& dataStore);
    ~SyncLibrariesImpl() override;

    // The library's node by the identity's value alone; null without one.
    NodePtr getNode(const NodeID& id) override;
    // The libraries root: syncedLibraries; a library: its channel nodes;
    // anything else: empty. Always a new list.
    NodeIDListPtr listChildrenFor(const NodeID& id) override;
    // The time of the last load, for every identity.
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID& id, Time::SteadyTimePoint since) override;
    NodeIDListPtr syncedLibraries() override;
    NodeIDListPtr librariesContainingRootSyncNode(NodeIDPtr id) override;
    NodeIDPtr libraryContainingRootNodeByNameMatch(NodeIDPtr id) override;
    // On the main worker queue. The controller hears librariesDone or
    // librariesFailed exactly once, also when no request could be sent.
    void sync(boost::shared_ptr<SyncController> syncController) override;
    void checkForInvalidatedLibraries(NodeIDPtr id) override;
    // Sends at priority 3 unless a library request is pending.
    void requestLibraries() override;
    void invalidateLibraryRoot() override;
    void invalidateLibrary(long long libraryId) override;
    // The index hits named so among the library's children; null for an
    // identity that is no library or a library without a child list.
    NodeIDListPtr findFileInLibrary(NodeIDPtr library, const std::string& fileName) override;
    boost::shared_ptr<ServerModel::LibraryDTO> getLibraryDTO(NodeIDPtr library) override;
    boost::shared_ptr<ServerModel::LibraryDTO> getLibraryDTO(long long libraryId) override;
    NodeIDPtr findByUuid(const std::string& uuid) override;
    bool isLibrarySyncedToThisDevice(long long libraryId) override;
    // Asks the server at priority 4; once it agreed, the application's sync
    // controller is asked for a sync, which brings the changed list.
    void setSyncLibraryToDevice(long long libraryId, bool shouldSync) override;

    // Loads the library file (or the legacy archive).
    void init() override;

    // With the libraries lock held throughout. Without "Libraries.json" the
    // legacy archive is imported, or an empty map installed; a file that
    // does not load is logged and deleted, keeping map and load time.
    void load();
    // The import of "Libraries.txt"; called by load with the lock held. A
    // failure is logged and the archive deleted; it never leaves here.
    void loadLegacy();
    // Puts the library of one server record into the map being built.
    void readLibraryJson(const JsonWrapperPtr& json, const LibrariesMapPtr& map);
    // Raises NodeEvents::NodeDeleted for each library of the old map that
    // the new one lacks.
    void sendNodeDeletes(const LibrariesMapPtr& oldMap, const LibrariesMapPtr& newMap);
    static std::set<NodeIDPtr, NodeIDPtrComparer> nodeIDsOfLibrariesMap(const LibrariesMapPtr& map);
    // Every library with a node, in the map's order.
    NodeIDListPtr allLibs();
    // A form library for "libraryType" "FORM", else a library; value "id".
    static NodeIDPtr makeNodeIDForLibrary(const boost::shared_ptr<ServerModel::LibraryDTO>& record);
    void invalidateBrowseRoot();
    // The completions of the library request, on the main worker queue.
    void syncFinished();
    void syncFailed();

    const boost::filesystem::path& getLibrariesPath() const { return librariesPath_; }
    const boost::filesystem::path& getLegacyPath() const { return legacyPath_; }

private:
    // Given a library, one of its child identities and the child's node
    // (null when the factory lacks it); true stops the walk.
    using ChildVisitor = std::function<bool(const NodeIDPtr&, const NodeIDPtr&, const NodePtr&)>;

    // Resolves every library and each of its children through the factory,
    // in the map's order; the library at which the visitor stopped, or null.
    NodeIDPtr visitLibraryChildren(NodeFactory& factory, const ChildVisitor& visit);
    LibrariesMapPtr currentMap() const;
    void setLoadTime(Time::SteadyTimePoint time);
    // Tells the stored controller, if any, that its library phase failed.
    void failLibraryPhase();

    const boost::filesystem::path librariesPath_;
    const boost::filesystem::path legacyPath_;
    Zyr::AtomicPtr<Request> pendingRequest_;
    // Read and written on the main worker queue only.
    boost::shared_ptr<SyncController> syncController_;
    mutable std::recursive_mutex librariesMutex_;
    LibrariesMapPtr libraries_;
    std::atomic<std::int64_t> loadTimeNanos_{0};

    std::mutex connectionsMutex_;
    boost::signals2::scoped_connection successConnection_;
    boost::signals2::scoped_connection notModifiedConnection_;
    boost::signals2::scoped_connection failureConnection_;
};

using SyncLibrariesImplPtr = boost::shared_ptr<SyncLibrariesImpl>;
