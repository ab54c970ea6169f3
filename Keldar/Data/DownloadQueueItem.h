#pragma once
// DownloadQueueItem: one node whose data waits in the download queue. A
// copyable value: the queue keeps its own copies under its lock and hands
// out copies, so a reader never sees an item change.

#include "Keldar/Data/NodeID.h"
#include "Keldar/Server/RequestPriority.h"

#include <cstdint>
#include <string>

class DownloadQueueItem {
public:
    DownloadQueueItem(NodeIDPtr nodeID, RequestPriority priority, std::uint64_t sequence, bool force,
                      std::string filename)
        : nodeID_(std::move(nodeID)), priority_(priority), sequence_(sequence), force_(force),
          filename_(std::move(filename))
    {
    }

    NodeIDPtr getNodeID() const { return nodeID_; }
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
    NodeIDPtr nodeID_;
    RequestPriority priority_;
    std::uint64_t sequence_;
    bool force_;
    std::string filename_;
};

using DownloadQueueItemPtr = boost::shared_ptr<DownloadQueueItem>;
