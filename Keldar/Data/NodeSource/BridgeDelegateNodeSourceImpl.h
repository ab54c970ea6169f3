#pragma once
// BridgeDelegateNodeSourceImpl: the bridge delegate node source of one data
// store. One recursive lock serialises every operation; it is recursive
// because the make operations store through addNode and setChildren. The
// stored child lists are the callers' own objects, shared with everyone who
// lists them.

#include "Keldar/Data/NodeContainer.h"
#include "Keldar/Data/NodeIDCollections.h"
#include "Keldar/Data/NodeSource/BridgeDelegateNodeSource.h"
#include "Keldar/Data/NodeSource/ExpiryChildrenListPair.h"
#include "Keldar/Server/ServerRef.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

class BridgeDelegateNodeSourceImpl : public BridgeDelegateNodeSource, public HasDataStoreRef {
public:
    explicit BridgeDelegateNodeSourceImpl(const boost::shared_ptr<DataStore>& dataStore);
    ~BridgeDelegateNodeSourceImpl() override;

    NodePtr getNode(const NodeID& id) override;
    NodeIDListPtr listChildrenFor(const NodeID& id) override;
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID& id, Time::SteadyTimePoint since) override;
    void setChildren(const NodeIDPtr& id, const NodeIDListPtr& children) override;
    void addNode(const NodePtr& node) override;
    NodePtr makeCompoundFileMember(const std::string& title, const std::string& contentType,
                                   const std::string& channelPath, std::int64_t sizeBytes,
                                   std::int64_t lastModifiedTime) override;
    NodePtr makeCompoundFileList(const std::string& title, const NodeIDListPtr& children) override;

private:
    // A new compound-file member identity and node, stored.
    NodePtr makeNode(const std::string& title);

    std::recursive_mutex mutex_;
    NodeContainer nodes_;
    std::unordered_map<NodeIDPtr, ExpiryChildrenListPair, NodeIDPtrHasher, NodeIDPtrEqualTo> childLists_;
    std::int64_t memberCounter_ = 0;
};
