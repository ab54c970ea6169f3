#pragma once
// SyncAckQueue: the sync controller's queue of acknowledgement batches, a
// text-file queue in "SyncAck" below the data store's folder whose batches
// hold their entries under "nodeAcknowledgements", posted to
// "/device/sync/acknowledge". Its outcomes go to the controller, held
// weakly: a controller that is gone hears nothing.

#include "Keldar/Data/NodeID.h"
#include "Keldar/Data/SyncAck.h"
#include "Keldar/Data/TextFileQueueManager.h"

#include <boost/weak_ptr.hpp>

class SyncController;

class SyncAckQueue : public TextFileQueueManager {
public:
    SyncAckQueue(const boost::shared_ptr<SyncController>& syncController, const boost::shared_ptr<DataStore>& dataStore,
                 const Zyr::filesystem::path& folder);
    ~SyncAckQueue() override;

    // Empty while the data store has no server.
    RequestPtr makeRequest() override;
    void queueEmptied() override;
    void transientFailure() override;
    // Deletes the batch: the server would refuse it again.
    void permanentFailure(const Zyr::filesystem::path& batch) override;

    // A new open acknowledgement file; creating it may throw.
    SyncAckPtr makeSyncAck();
    // One batch marking the channel node of each id's value as updated at
    // time 0; a null list does nothing, an empty one queues nothing.
    void invalidateNodes(const NodeIDListPtr& ids);

private:
    const boost::weak_ptr<SyncController> syncController_;
};

using SyncAckQueuePtr = boost::shared_ptr<SyncAckQueue>;
