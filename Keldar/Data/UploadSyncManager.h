#pragma once
// UploadSyncManager: the upload phase of one sync. start() sends the items
// of the data store's upload queue that are not set aside, one at a time in
// the order they were queued, each in two phases (pre-upload, then upload);
// the controller hears uploadsDone once none is left, or uploadsFailed when
// one could not be sent. A refusal by the server (or its request for
// check-in answers) is raised as AppEvents::UploadFailed with a sync blocker
// for the user's decision; a transport failure or an unreadable reply is
// not a refusal and leaves the item as it was.
//
// The sync runs on the main worker queue: start() posts its work there, and
// every controller callback is posted there too (also when nothing is
// left at once), so the controller's machine is never re-entered. The
// controller and the store are held weakly; a request in flight keeps the
// manager alive. The getters may be called from any thread.

#include "Keldar/Data/NodeID.h"
#include "Keldar/Server/Request.h"
#include "Keldar/Server/ServerRef.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <deque>
#include <functional>
#include <mutex>

class CreateOrUpdateFileResponse;
class ItemProgressStage;
class SyncController;
class UploadQueue;
class UploadQueueItem;

class UploadSyncManager : public HasDataStoreRef, public boost::enable_shared_from_this<UploadSyncManager> {
public:
    UploadSyncManager(const boost::shared_ptr<SyncController>& controller, const boost::shared_ptr<DataStore>& dataStore);
    virtual ~UploadSyncManager();

    // Starts sending; returns at once.
    virtual void start();

    // The local node being uploaded now; null when none.
    virtual NodeIDPtr getCurrentUpload() const;
    // The progress of the current request's body; null when none.
    virtual boost::shared_ptr<ItemProgressStage> getCurrentUploadProgress() const;

private:
    using Item = boost::shared_ptr<UploadQueueItem>;

    void startMain();
    void sendNext();
    // An update whose upload phase was sent before a restart: the server's
    // latest hash tells whether it landed.
    void checkLanded(const Item& item);
    void send(const Item& item);
    void sent(const Item& item, bool preUpload, const RequestPtr& request,
              const boost::shared_ptr<CreateOrUpdateFileResponse>& response);
    void succeeded(const Item& item, const NodeIDPtr& channelNodeId);
    void refused(const Item& item, const boost::shared_ptr<CreateOrUpdateFileResponse>& response);
    void failed();
    void setCurrent(const Item& item, const RequestPtr& request);
    void toController(std::function<void(SyncController&)> call);

    const boost::weak_ptr<SyncController> controller_;
    boost::shared_ptr<UploadQueue> queue_;
    std::deque<Item> pending_;

    mutable std::mutex currentMutex_;
    Item currentItem_;
    RequestPtr currentRequest_;
};

using UploadSyncManagerPtr = boost::shared_ptr<UploadSyncManager>;
