#pragma once
// DownloadQueueItem: one node whose data waits in the download queue. A
// copyable value: the queue keeps its own copies under its lock and hands
// out copies, so a reader never sees an item change. The node is kept as
// its type and value, so only node types the node classes know (those a
// record can name) are queued.

#include "Keldar/Data/NodeID.h"
#include "Keldar/Server/RequestPriority.h"

#include <cstdint>
#include <string>

class DownloadQueueItem {
public:
    DownloadQueueItem(const NodeIDPtr& nodeID, RequestPriority priority, std::uint64_t sequence, bool force,
                      std::string filename)
        : type_(nodeID ? &nodeID->getType() : nullptr), value_(nodeID ? nodeID->getValue() : 0),
          priority_(priority), force_(force), sequence_(sequence), filename_(std::move(filename))
    {
    }

    // A new identity each call, made from the type and value the item keeps
    // (a queue holds thousands of items: no identity object each).
    NodeIDPtr getNodeID() const { return type_ ? NodeID::make(type_->getModelType(), value_) : NodeIDPtr(); }
    // The node's type (null for an item without a node) and value.
    const NodeID::NodeType* getNodeType() const { return type_; }
    NodeID::value_t getNodeValue() const { return value_; }
    RequestPriority getPriority() const { return priority_; }
    // Orders items of one priority: the lower, the sooner.
    std::uint64_t getSequence() const { return sequence_; }
    // The download asks for the whole file, not only a changed one.
    bool isForced() const { return force_; }
    // The node's title when it was queued: display text only, never part of
    // a path.
    const std::string& getFilename() const { return filename_; }

    void setPriority(RequestPriority priority) { priority_ = priority; }
    void setSequence(std::uint64_t sequence) { sequence_ = sequence; }
    void setForced(bool force) { force_ = force; }
    void setFilename(std::string filename) { filename_ = std::move(filename); }

private:
    const NodeID::NodeType* type_;
    NodeID::value_t value_;
    RequestPriority priority_;
    bool force_;
    std::uint64_t sequence_;
    std::string filename_;
};

using DownloadQueueItemPtr = boost::shared_ptr<DownloadQueueItem>;
