#pragma once
// PendingUploadLister: the data store's child-list filter of channel nodes,
// which shows the documents still waiting in the upload queue in the
// folders they go to, before the server knows them. It keeps its own copy of
// the pending items, told by the upload queue (addItem) and, after a sync,
// by the sync index (update). Any thread may call it.

#include "Keldar/Data/NodeSource/ChildListFilter.h"
#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

#include <vector>

class UploadQueueItem;

class PendingUploadLister : public ChildListFilter, public Zyr::Component {
public:
    ~PendingUploadLister() override = default;

    // Records one pending upload (replacing a recorded one of the same
    // server-side and client-side ids) and tells the user interface.
    virtual void addItem(UploadQueueItem item) = 0;
    // Replaces every recorded item; the folders that had or now have items
    // are refreshed.
    virtual void update(std::vector<boost::shared_ptr<UploadQueueItem>> items) = 0;
    // The client-side ids of the pending versions of the server node, in
    // the order they were recorded.
    virtual NodeIDListPtr pendingUploadsForNode(const NodeID& id) = 0;
};

using PendingUploadListerPtr = boost::shared_ptr<PendingUploadLister>;
