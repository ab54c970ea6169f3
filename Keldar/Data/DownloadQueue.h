#pragma once
// DownloadQueue: the data store's persistent queue of node data waiting to
// be fetched from the server, a few requests running at once, the highest
// priority first (DownloadQueueImpl). It tells the store's sync controller
// when nothing is left to download (noBinaryDataLeft) and when downloading
// cannot go on (binaryDataFailed). Any thread may call it; the answers are
// snapshots of the queue under its own lock.

#include "Keldar/Data/DownloadQueueItem.h"
#include "Keldar/Data/NodeID.h"
#include "Keldar/Server/RequestPriority.h"
#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <string>
#include <vector>

class DataStore;
class ItemProgressStage;

class DownloadQueue : public Zyr::Component {
public:
    // The data store's queue (DownloadQueueImpl), holding the store weakly;
    // nothing touches the disk before init.
    static boost::shared_ptr<DownloadQueue> make(const boost::shared_ptr<DataStore>& dataStore);

    ~DownloadQueue() override = default;

    // Whether an item for the node waits in the queue; false for an empty
    // pointer.
    virtual bool isQueued(const NodeIDPtr& id) const = 0;
    // The node whose download request runs now (of several, the one that
    // started first); null when none.
    virtual NodeIDPtr getCurrentlyRequestedNodeID() const = 0;
    // The progress of that request; null when none.
    virtual boost::shared_ptr<ItemProgressStage> getCurrentRequestProgress() const = 0;
    // The progress of the node's running request; null when its download
    // does not run now.
    virtual boost::shared_ptr<ItemProgressStage> getRequestProgressFor(const NodeIDPtr& id) const
    {
        const NodeIDPtr current = getCurrentlyRequestedNodeID();
        return current && id && *current == *id ? getCurrentRequestProgress() : boost::shared_ptr<ItemProgressStage>();
    }
    // Whether fetching the node's data failed and was given up; false for an
    // empty pointer.
    virtual bool isNodeDataFailedToDownload(const NodeIDPtr& id) const = 0;
    // Empties the queue and deletes its files under the queue's lock; a file
    // that cannot be deleted is logged and skipped.
    virtual void resetDownloadQueue() = 0;
    // Posts one tick of the queue to the main worker queue; a queue that
    // waits because no server answered goes on with it.
    virtual void scheduleTick() = 0;
    // Queues the download of the node's data; a node given that is not a
    // file is not queued. Forced downloads ask for the whole file and are
    // remembered until findInForcedDownloadListAndRemove. The node data
    // factory calls this while it holds the node's data lock: an
    // implementation must not call a locked factory operation back on the
    // calling thread (the factory lock is never taken under a data lock).
    virtual void queueDownloadFor(const NodeIDPtr& id, RequestPriority priority,
                                  const boost::shared_ptr<const Node>& node, bool force) = 0;
    // One file node of a batch: its id and its title (display text).
    struct QueuedDownload {
        NodeIDPtr id;
        std::string title;
    };
    // Queues the batch's downloads at one priority, as queueDownloadFor
    // would one by one (none forced); false when they could not be recorded
    // (then none new is queued). This default queues them one by one; the
    // store's queue records the batch's new items together.
    virtual bool queueDownloadsFor(const std::vector<QueuedDownload>& batch, RequestPriority priority);
    // Whether the id was on the forced-download list, taking it off; false
    // for an empty pointer.
    virtual bool findInForcedDownloadListAndRemove(const NodeIDPtr& id) = 0;
    // Under the queue's lock, deletes the node's queue file and removes its
    // queued item; nothing for an empty pointer or a node not queued.
    virtual void dequeueDownloadFor(const boost::shared_ptr<const NodeID>& id) = 0;
    // Forgets every recorded failure, so given-up nodes are tried again.
    virtual void forgetFailures() = 0;
    // Forgets the failures and goes on downloading every queued item, from
    // the first again.
    virtual void restartDownloads() = 0;
    // The stage of the whole download: one item per queued node.
    virtual boost::shared_ptr<ItemProgressStage> getProgress() const = 0;
    // A copy of the item whose request runs now (the one that started
    // first); null when none.
    virtual DownloadQueueItemPtr getCurrentlyRequestedItem() const = 0;
    // How many nodes were given up.
    virtual std::size_t getFailureCount() const = 0;
};

using DownloadQueuePtr = boost::shared_ptr<DownloadQueue>;
