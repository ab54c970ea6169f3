#pragma once
// SyncAck: one batch of sync acknowledgements being written. Once closed
// with enqueue it belongs to the acknowledgement queue. Used by one thread
// at a time.

#include <boost/shared_ptr.hpp>

class SyncAck {
public:
    virtual ~SyncAck() = default;

    // Closes the batch and queues it; a full acknowledgement first clears
    // the queue and carries the type "FULL".
    virtual void enqueue(bool fullAck) = 0;
};

using SyncAckPtr = boost::shared_ptr<SyncAck>;
