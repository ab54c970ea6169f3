/*
 * Swaps the current log in and out of an atomic holder by compare-and-set, so making and cycling
 * logs need no lock here. Whoever wins a swap acts on it: the maker hands out its log, the cycler
 * closes the one it removed.
 */
#include "Keldar/Security/AuditLogQueueImpl.h"

#include "Keldar/Security/AuditLog.h"
#include "Keldar/Server/Server.h"

#include <boost/make_shared.hpp>

AuditLogQueueImpl::AuditLogQueueImpl(const boost::shared_ptr<DataStore>& dataStore) : AuditLogQueue(dataStore) {}

AuditLogQueueImpl::~AuditLogQueueImpl() = default;

RequestPtr AuditLogQueueImpl::makeRequest()
{
    const boost::shared_ptr<Server> server = getServer();
    if (!server) {
        return RequestPtr();
    }
    // The casts give the argument the type AuditLogQueue, which selects the factory's overload.
    return server->getRequestFactory()->makeRequest(
        boost::static_pointer_cast<AuditLogQueue>(boost::static_pointer_cast<AuditLogQueueImpl>(shared_from_this())));
}

void AuditLogQueueImpl::queueEmptied() {}

boost::shared_ptr<AuditLog> AuditLogQueueImpl::getCurrentLog()
{
    for (;;) {
        if (const boost::shared_ptr<AuditLog> current = current_.get()) {
            return current;
        }
        const boost::shared_ptr<AuditLog> made = boost::make_shared<AuditLog>(*this, getOpenPath());
        if (current_.compareAndSet(boost::shared_ptr<AuditLog>(), made)) {
            return made;
        }
        // Another writer installed its log first; this one's file is still
        // empty and goes away.
        made->enqueue();
    }
}

void AuditLogQueueImpl::cycleLog()
{
    boost::shared_ptr<AuditLog> current = current_.get();
    // A failed swap means the holder changed, so it is read again. When two cycles race for one
    // log, the loser finds either an empty holder, and closes nothing, or a newer log, which it
    // then takes.
    while (current && !current_.compareAndSet(current, boost::shared_ptr<AuditLog>())) {
        current = current_.get();
    }
    if (current) {
        current->enqueue();
    }
}
