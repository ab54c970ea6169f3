#pragma once
// PendingUploadListerImpl: the pending upload lister. It keeps copies of the
// pending items grouped by target folder, in the order they were recorded,
// and stores nothing on disk. One recursive mutex guards everything and is
// held for each whole operation; the events it raises go to the worker pool,
// so no event subscriber runs inside it, while the synchronous
// invalidated-children signal of update does, and may call back in on the
// same thread.

#include "Keldar/Data/NodeIDCollections.h"
#include "Keldar/Data/NodeSource/PendingUploadLister.h"
#include "Keldar/Data/UploadQueueItem.h"

#include <map>
#include <mutex>
#include <set>
#include <vector>

class PendingUploadListerImpl : public PendingUploadLister {
public:
    PendingUploadListerImpl();

    // Pending new versions stand in place of their server documents; new
    // files are merged by case-insensitive name before the first file
    // whose title sorts after theirs, the rest go last.
    NodeIDListPtr filterChildren(NodeIDPtr parent, const NodeIDList& children) override;
    void addItem(UploadQueueItem item) override;
    void update(std::vector<boost::shared_ptr<UploadQueueItem>> items) override;
    NodeIDListPtr pendingUploadsForNode(const NodeID& id) override;

private:
    using ItemList = std::vector<UploadQueueItem>;
    using FolderSet = std::set<NodeIDPtr, NodeIDPtrComparer>;

    FolderSet getParentNodeIDs() const;

    std::recursive_mutex mutex_;
    std::map<NodeIDPtr, boost::shared_ptr<ItemList>, NodeIDPtrComparer> pending_;
};
