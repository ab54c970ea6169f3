#pragma once
// UploadQueue: the data store's persistent queue of documents waiting to be
// uploaded. Not a node source. Any thread may call it.

#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

#include <vector>

class UploadQueueItem;

class UploadQueue : public Zyr::Component {
public:
    ~UploadQueue() override = default;

    // The queued items, in the order they were queued.
    virtual std::vector<boost::shared_ptr<UploadQueueItem>> getUploadItems() const = 0;
};

using UploadQueuePtr = boost::shared_ptr<UploadQueue>;
