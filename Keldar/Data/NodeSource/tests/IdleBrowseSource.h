#pragma once
// The browse operations a browse-source double does not act on, over any
// base that is a BrowseSource: nothing is held, made or listing.

#include "Keldar/Data/NodeSource/BrowseSource.h"

#include <string>

namespace VelmorTest {

template <class Base>
class IdleBrowseSource : public Base {
public:
    using Base::Base;

    NodePtr getBrowseSearchNode(const std::string&) override { return {}; }
    NodePtr getBrowseSearchNode(const boost::shared_ptr<ServerModel::ServerSearchRequest>&) override { return {}; }
    JsonObject getNodeJson(const NodeID&) override { return {}; }
    boost::shared_ptr<Library> getLibraryFromBrowseNode(const NodeID&) override { return {}; }
    boost::shared_ptr<Library> getLibraryFromBrowseNodeIDPtr(const NodeIDPtr&) override { return {}; }
    void refreshLibraries() override {}
    void refreshLibraries(const NodeIDPtr&) override {}
    bool hasNodeDataCacheForNodeID(const NodeIDPtr&) const override { return false; }
    bool hasChildNodeListCacheForNodeID(const NodeIDPtr&) const override { return false; }
    bool isListing(NodeIDPtr) const override { return false; }
    BrowseSource::CacheStatus getCacheStatusForNodeChildList(const NodeIDPtr&) override { return BrowseSource::NoResult; }
};

} // namespace VelmorTest
