#pragma once
// BrowseSource: the data-store component that shows the server's content as
// a tree walked online: a fixed root with "All Files" (source locations,
// then folders and documents) and "Available Libraries" (library groups,
// then libraries and their content), and nodes for server-side searches.
// It answers from memory: fixed nodes, nodes built from browse responses,
// and each node's child list from its last response; listing a node may
// send a new browse request whose response replaces the list later.
// Abstract; BrowseSourceImpl is the source. Any thread may call it.
//
// The identity getters and the four signals are process-wide: the fixed
// nodes live for the whole run and the signals carry the identity of the
// node being browsed, on the thread that handles the request's outcome.

#include "Keldar/Data/NodeSource/ChildLister.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Keldar/JSON/JsonValue.h"
#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <string>

class Library;

namespace ServerModel {
class ServerSearchRequest;
} // namespace ServerModel

class BrowseSource : public NodeSource, public ChildLister, public Zyr::Component {
public:
    // Crosses the C interface as a plain number: the values are fixed.
    enum CacheStatus : std::int32_t {
        // Neither a response nor a failure recorded.
        NoResult = 0,
        // The last request failed and no older list is held.
        Failed = 1,
        // The last response listed no children.
        CachedEmpty = 2,
        // The last response listed children; also a failed node whose older
        // list is still held.
        Cached = 3,
    };

    ~BrowseSource() override;

    NodePtr getNode(const NodeID& id) override = 0;
    void refreshNode(const NodeID& id) override = 0;
    std::vector<NodeClass> getNodeSourceClasses() override;
    NodeIDListPtr listChildrenFor(const NodeID& id) override = 0;
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID& id, Time::SteadyTimePoint since) override = 0;
    // The node of the server search for the term; one node per distinct
    // search for the life of the source.
    virtual NodePtr getBrowseSearchNode(const std::string& searchTerm) = 0;
    // Empty for an empty request.
    virtual NodePtr getBrowseSearchNode(const boost::shared_ptr<ServerModel::ServerSearchRequest>& request) = 0;
    // A copy of the JSON object of a library listed under a library group;
    // an empty object for any other node.
    virtual JsonObject getNodeJson(const NodeID& id) = 0;
    // The library of a library node's JSON; empty (with a WARN) without one.
    virtual boost::shared_ptr<Library> getLibraryFromBrowseNode(const NodeID& id) = 0;
    virtual boost::shared_ptr<Library> getLibraryFromBrowseNodeIDPtr(const NodeIDPtr& id) = 0;
    // The library groups are asked again at their next listing.
    virtual void refreshLibraries() = 0;
    // The same, and the node too.
    virtual void refreshLibraries(const NodeIDPtr& id) = 0;
    virtual bool hasNodeDataCacheForNodeID(const NodeIDPtr& id) const = 0;
    virtual bool hasChildNodeListCacheForNodeID(const NodeIDPtr& id) const = 0;
    bool isListing(NodeIDPtr id) const override = 0;
    virtual CacheStatus getCacheStatusForNodeChildList(const NodeIDPtr& id) = 0;
    // Drops the node's status and request time: its next listing asks the
    // server at once.
    virtual void clearCacheFor(const NodeID& id) = 0;

    static const NodeID& getBrowseRootID();
    static const NodeID& getBrowseLibsRootID();
    static const NodeID& getBrowseAllLibsID();
    static const NodeID& getBrowseServerLibsID();
    static const NodeID& getBrowseDeviceLibsID();
    static const NodeID& getBrowseSourceLocationsID();

    static boost::signals2::signal<void(NodeIDPtr)> browseRequestStarting;
    static boost::signals2::signal<void(NodeIDPtr)> browseRequestFailed;
    static boost::signals2::signal<void(NodeIDPtr)> browseRequestFinished;
    static boost::signals2::signal<void(NodeIDPtr)> browseRequestSucceeded;
};

using BrowseSourcePtr = boost::shared_ptr<BrowseSource>;
