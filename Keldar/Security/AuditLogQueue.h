#pragma once
// AuditLogQueue: the data store's queue of closed audit logs, a text-file
// queue in "AuditLog" below the store's folder whose batches hold their
// entries under "auditLogs". New entries go to the current log; cycling
// closes it into a batch. Any thread may call it.

#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/TextFileQueueManager.h"
#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

class AuditLog;

class AuditLogQueue : public TextFileQueueManager, public Zyr::Component {
public:
    ~AuditLogQueue() override = default;

    // The log that receives new entries, made when there is none.
    virtual boost::shared_ptr<AuditLog> getCurrentLog() = 0;
    // Closes the current log into a batch; the next entry starts a new one.
    virtual void cycleLog() = 0;

protected:
    explicit AuditLogQueue(const boost::shared_ptr<DataStore>& dataStore)
        : TextFileQueueManager(dataStore, dataStore->getBasePath() / "AuditLog", "auditLogs")
    {
    }
};

using AuditLogQueuePtr = boost::shared_ptr<AuditLogQueue>;
