#pragma once
// AuditLogQueueImpl: the data store's audit queue. The current log sits in
// an atomic holder: getCurrentLog makes one when there is none and installs
// it only while the holder is still empty, so two writers never end up with
// two open logs; cycleLog takes the log out of the holder in one step before
// closing it, so a log is closed once and no writer is handed a closed log
// by the holder. Batches go to "/device/auditLogs/logs".
//
// Shutting the queue down (the store's logout) does not cycle it: the open
// file stays in "Open" and becomes a batch when the queue is made again.
// Any thread may call it.

#include "Keldar/Security/AuditLogQueue.h"
#include "Ostrum/AtomicPtr.h"

class AuditLogQueueImpl : public AuditLogQueue {
public:
    explicit AuditLogQueueImpl(const boost::shared_ptr<DataStore>& dataStore);
    ~AuditLogQueueImpl() override;

    RequestPtr makeRequest() override;
    void queueEmptied() override;

    boost::shared_ptr<AuditLog> getCurrentLog() override;
    void cycleLog() override;

private:
    Zyr::AtomicPtr<AuditLog> current_;
};
