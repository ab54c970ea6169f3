#pragma once
// SyncController: the data store's driver of syncs with the server. This is
// the part the node model reaches: the upload phase of the running or last
// sync. Any thread may ask.

#include <boost/shared_ptr.hpp>

class UploadSyncManager;

class SyncController {
public:
    virtual ~SyncController() = default;

    // The marker in the configuration folder that exists while a sync runs.
    static constexpr const char* WAS_SYNCING_FLAG = "wasSyncing.txt";

    // The upload phase of the running or last sync; null before the first.
    virtual boost::shared_ptr<UploadSyncManager> getUploadSyncManager() = 0;
};

using SyncControllerPtr = boost::shared_ptr<SyncController>;
