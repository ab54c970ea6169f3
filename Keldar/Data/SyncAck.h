#pragma once
// SyncAck: the acknowledgements of one sync run, collected in an open file
// of the acknowledgement queue (a random UUID name, KeyType::NodeState) and
// handed over as one batch by enqueue. Every entry is on disk, flushed, when
// insert returns, so a run that dies leaves its entries for the next
// construction of the queue. insert may be called from many threads.

#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Security/OutputStream.h"
#include "Ostrum/FileSystem.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class SyncAckQueue;

class SyncAck {
public:
    // Creates the open file; a failure (also an existing file) is thrown.
    // The file keeps its queue: a run may still hand its batch over while
    // the controller that made the queue is being released at a quit.
    SyncAck(boost::shared_ptr<SyncAckQueue> queue, const Zyr::filesystem::path& openFolder);
    SyncAck(const SyncAck&) = delete;
    SyncAck& operator=(const SyncAck&) = delete;
    ~SyncAck();

    // Appends {"entityChangeType", "handle", "syncTime"} for the channel node
    // of the id's value. After enqueue the entry is dropped (logged).
    void insert(const NodeIDConcreteType<NodeIDTypes::ChannelNode_type>& id, const std::string& changeType,
                std::int64_t syncTime);
    // One entry of insertAll: the channel node's value, change type, time.
    struct Entry {
        std::int64_t channelNodeId;
        std::string changeType;
        std::int64_t syncTime;
    };
    // Appends the entries as insert does one by one, flushed once.
    void insertAll(const std::vector<Entry>& entries);
    // Closes the file and turns it into one batch. A full acknowledgement
    // carries "acknowledgementType" "FULL", also when it holds no entry, and
    // once it is written deletes every other queued batch.
    void enqueue(bool fullAck);

private:
    const boost::shared_ptr<SyncAckQueue> queue_;
    const Zyr::filesystem::path ackFilePath_;
    OutputStreamPtr ackFile_;
    std::mutex mutex_;
};

using SyncAckPtr = boost::shared_ptr<SyncAck>;
