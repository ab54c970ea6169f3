/*
 * Builds the server events, keeping the strong pointers passed in only as weak ones, so a queued
 * event does not prolong its target's life.
 */
#include "Keldar/Server/ServerStatus.h"

namespace ServerStatus {

CameOnline::CameOnline(const boost::shared_ptr<Server>& server) : HasServerRef(server) {}
CameOnline::~CameOnline() = default;

// Defined out of line, this sole declared virtual anchors the class's vtable and type information
// in one object file.
WentOffline::~WentOffline() = default;

DataStoreAvailable::DataStoreAvailable(const boost::shared_ptr<DataStore>& dataStore) : HasDataStoreRef(dataStore) {}
DataStoreAvailable::~DataStoreAvailable() = default;

SyncStatusChanged::SyncStatusChanged(const boost::shared_ptr<SyncController>& syncController)
    : syncController_(syncController)
{
}
SyncStatusChanged::~SyncStatusChanged() = default;

} // namespace ServerStatus
