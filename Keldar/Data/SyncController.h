#pragma once
// SyncController: the data store's driver of syncs with the server. This is
// the part the node model and the data store reach. Any thread may call it.

#include "Keldar/Data/NodeID.h"
#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

class SyncAck;
class UploadSyncManager;

class SyncController : public Zyr::Component {
public:
    ~SyncController() override = default;

    // The marker in the configuration folder that exists while a sync runs.
    static constexpr const char* WAS_SYNCING_FLAG = "wasSyncing.txt";

    // The upload phase of the running or last sync; null before the first.
    virtual boost::shared_ptr<UploadSyncManager> getUploadSyncManager() = 0;
    // Ends the running sync, if any, as the data store shuts down.
    virtual void abortSync() = 0;
    // Gives up the running sync, if any, before the index is rebuilt.
    virtual void abandonSync() = 0;
    // A new acknowledgement to fill and enqueue; null when none can be made.
    virtual boost::shared_ptr<SyncAck> makeSyncAck() = 0;
    // Queues one acknowledgement batch marking each node's channel node for
    // update, when the acknowledgement queue exists.
    virtual void invalidateNodes(const NodeIDListPtr& ids) = 0;
};

using SyncControllerPtr = boost::shared_ptr<SyncController>;
