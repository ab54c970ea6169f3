#pragma once
// UploadQueue: the data store's persistent queue of documents waiting to be
// uploaded, one item per node. Not a node source. Any thread may call it.

#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

class Node;
class UploadQueueItem;

class UploadQueue : public Zyr::Component {
public:
    ~UploadQueue() override = default;

    // Adds or replaces the node's item with a copy of its current data; a
    // null node is logged and ignored.
    virtual void enqueue(const boost::shared_ptr<Node>& node, const std::string& ancestorHash) = 0;
    // The queued items, in the order they were queued.
    virtual std::vector<boost::shared_ptr<UploadQueueItem>> getUploadItems() const = 0;
    // The item updating that server node, or null.
    virtual boost::shared_ptr<UploadQueueItem> findItemByServerSideNodeID(const boost::shared_ptr<Node>& node) const = 0;
    // Removes the item's record, then its copy of the data.
    virtual void discardItem(const boost::shared_ptr<UploadQueueItem>& item) = 0;
    // Sets the item aside until the user resolves it or the program
    // restarts; its record and copy stay.
    virtual void itemFailed(const boost::shared_ptr<UploadQueueItem>& item) = 0;
    // Rewrites the item's record (UploadQueueItem::save).
    virtual void saveItem(const UploadQueueItem& item) = 0;
};

using UploadQueuePtr = boost::shared_ptr<UploadQueue>;
