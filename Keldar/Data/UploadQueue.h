#pragma once
// UploadQueue: the data store's persistent queue of documents waiting to be
// uploaded. Not a node source. Any thread may call it.

#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

class UploadQueue : public Zyr::Component {
public:
    ~UploadQueue() override = default;
};

using UploadQueuePtr = boost::shared_ptr<UploadQueue>;
