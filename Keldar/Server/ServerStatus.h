#pragma once
// The application-wide notifications about the current server: it came
// online, went offline, its data store became available, its sync state
// changed. Raised on the event bus by the server session and the sync
// controller; subscribers listen by class. Each holds its object weakly: a
// subscriber locks the reference and treats an expired one as absent.
// Immutable once made; any thread may read them.

#include "Keldar/Server/ServerRef.h"
#include "Ostrum/Event.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

class DataStore;
class Server;
class SyncController;

namespace ServerStatus {

class CameOnline : public Event, public HasServerRef {
public:
    explicit CameOnline(const boost::shared_ptr<Server>& server);
    ~CameOnline() override;
};

class WentOffline : public Event {
public:
    ~WentOffline() override;
};

class DataStoreAvailable : public Event, public HasDataStoreRef {
public:
    explicit DataStoreAvailable(const boost::shared_ptr<DataStore>& dataStore);
    ~DataStoreAvailable() override;
};

class SyncStatusChanged : public Event {
public:
    explicit SyncStatusChanged(const boost::shared_ptr<SyncController>& syncController);
    ~SyncStatusChanged() override;

    // Empty once the sync controller is gone.
    boost::shared_ptr<SyncController> getSyncController() const { return syncController_.lock(); }

private:
    const boost::weak_ptr<SyncController> syncController_;
};

} // namespace ServerStatus
