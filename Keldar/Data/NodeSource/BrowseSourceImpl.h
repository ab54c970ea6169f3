#pragma once
// BrowseSourceImpl: the browse source of one data store. Every map has its
// own lock, the search cache its own, and the two in-flight sets their own
// recursive mutexes; no operation holds two of them at once, so a listing
// and a response for the same node may interleave, each map update atomic
// on its own.
//
// A listing asks the server when the node has not been asked yet or its
// last request is more than 10 s old (1 s after a failure) by the clock of
// the session's scheduler; the response reaches browseResponse through the
// request's JSON processor before the success signal, replaces the node's
// list and cache file, and raises the node's children-invalidated notice
// only when the list changed. Every response of a stored class is written
// to the response cache below the data store's folder and replayed when the
// next source is made; files 7 days old are applied once more and then
// deleted. Request callbacks hold the source weakly: a source that is gone
// is never called.

#include "Keldar/Data/NodeMap.h"
#include "Keldar/Data/NodeSource/BrowseSource.h"
#include "Keldar/Data/NodeSource/NodeKeyedMap.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Server/Request.h"
#include "Keldar/Server/ServerRef.h"
#include "Ostrum/ConcurrentHashMap.h"
#include "Ostrum/HasEventHandlers.h"
#include "Ostrum/ThreadSafe.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

class DataStore;
class Scheduler;

// The search a search node stands for, and the node.
struct BrowseSearchCacheValue {
    boost::shared_ptr<ServerModel::ServerSearchRequest> request;
    NodePtr node;
};

class BrowseSourceImpl : public BrowseSource,
                         public boost::enable_shared_from_this<BrowseSourceImpl>,
                         public HasEventHandlers,
                         public HasDataStoreRef {
public:
    // The connections of one browse request in flight; they end when the
    // holder goes.
    struct BrowseRequestSignals {
        boost::signals2::scoped_connection failureConnection;
        boost::signals2::scoped_connection closedConnection;
        boost::signals2::scoped_connection notModifiedConnection;
        boost::signals2::scoped_connection successConnection;
    };
    using BrowseRequestSignalsPtr = boost::shared_ptr<BrowseRequestSignals>;

    // The sub-folders of the response cache, by node class.
    static const char* const browseCacheChannelNodesPrefix;
    static const char* const browseCacheLibrariesPrefix;
    static const char* const browseCacheLibraryGroupsPrefix;
    static const char* const browseSourceLocationsPrefix;

    // Loads the response cache before it returns; the source is then ready
    // to be registered.
    explicit BrowseSourceImpl(const boost::shared_ptr<DataStore>& dataStore);
    ~BrowseSourceImpl() override;

    NodePtr getNode(const NodeID& id) override;
    void refreshNode(const NodeID& id) override;
    NodeIDListPtr listChildrenFor(const NodeID& id) override;
    // Now: every list counts as expired at once; the request throttle alone
    // decides when the server is asked again.
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID& id, Time::SteadyTimePoint since) override;
    NodePtr getBrowseSearchNode(const std::string& searchTerm) override;
    NodePtr getBrowseSearchNode(const boost::shared_ptr<ServerModel::ServerSearchRequest>& request) override;
    JsonObject getNodeJson(const NodeID& id) override;
    boost::shared_ptr<Library> getLibraryFromBrowseNode(const NodeID& id) override;
    boost::shared_ptr<Library> getLibraryFromBrowseNodeIDPtr(const NodeIDPtr& id) override;
    void refreshLibraries() override;
    void refreshLibraries(const NodeIDPtr& id) override;
    bool hasNodeDataCacheForNodeID(const NodeIDPtr& id) const override;
    bool hasChildNodeListCacheForNodeID(const NodeIDPtr& id) const override;
    bool isListing(NodeIDPtr id) const override;
    CacheStatus getCacheStatusForNodeChildList(const NodeIDPtr& id) override;
    void clearCacheFor(const NodeID& id) override;

    // After a library was saved or deleted: the two library groups are
    // asked again and the libraries root lists them again. Reaches the
    // current data store's source through the node identities.
    static void resetLibraries();

    // --- Requests and responses.

    // The browse request for the node; empty without a server or for a node
    // that has none.
    RequestPtr makeBrowseRequest(const NodeID& id);
    // Sends the request at priority 3 with the node's stored entity tag.
    void sendBrowseRequest(const RequestPtr& request, const NodeID& id);
    // Applies a response body to the listed node; the request is empty when
    // the body comes from the disk cache.
    void browseResponse(const JsonWrapper& body, const NodeID& listedId, const RequestPtr& request);
    // Write errors are logged, never passed on.
    void saveResponseToCache(const NodeID& id, const JsonWrapper& body);
    void loadResponseCache();
    void loadResponseCacheInternal(const std::string& subFolder);

    void browseRequestForNodeListFailedHandler(const NodeIDPtr& id, const RequestPtr& request);
    void browseRequestForNodeFailedHandler(const NodeIDPtr& id, const RequestPtr& request);
    void browseRequestSucceededHandler(const NodeIDPtr& id);
    void browseRequestFinishedHandler(const NodeIDPtr& id, const BrowseRequestSignalsPtr& holder);
    // The text the user is told, by the response's HTTP status.
    static std::string getRequestFailureMessage(const RequestPtr& request);

private:
    // The cache sub-folder of the node's class; empty for a class whose
    // responses are not stored.
    static std::string cacheSubFolderFor(const NodeID& id);
    // The identity of that class a cache sub-folder holds.
    static NodeIDPtr cachedIDFor(const std::string& subFolder, std::int64_t value);
    // A 304 confirms the list held for the node: its status reads as that
    // list's again, also after clearCacheFor had dropped it.
    void keepStatusOfHeldList(const NodeIDPtr& id);
    // The session's time, by which the request throttle counts.
    Time::SteadyTimePoint now() const;

    NodeKeyedMap<NodeIDListPtr> childLists;
    NodeKeyedMap<NodeIDPtr> parentIDs;
    NodeKeyedMap<Time::SteadyTimePoint> lastRequestTimes;
    NodeKeyedMap<NodePtr> browseNodes;
    NodeKeyedMap<std::string> etags;
    NodeKeyedMap<CacheStatus> cacheStatuses;
    NodeKeyedMap<JsonObject> libraryJson;
    Zyr::ConcurrentHashMap<std::int64_t, BrowseSearchCacheValue> searchCache;
    Zyr::ThreadSafe<std::set<BrowseRequestSignalsPtr>> requestSignalHolders;
    Zyr::NodeMap fixedNodes;
    std::vector<NodePtr> libraryGroupNodes;
    mutable Zyr::ThreadSafe<std::set<NodeIDPtr, NodeIDPtrComparer>> listingIDs;
    boost::filesystem::path cacheFolder;
    // The session's scheduler, whose clock is the session's; none without a
    // session (the steady clock then).
    Scheduler* scheduler_ = nullptr;
};

using BrowseSourceImplPtr = boost::shared_ptr<BrowseSourceImpl>;
