#pragma once
// Puts a data store double in service for a logged-in test: the session is
// its server, it keeps its files in a folder of its own, the given sync
// controller hears it, and the application hands it (and the local store)
// out as its stores.

#include "Keldar/tests/TestApplication.h"

#include <boost/filesystem/operations.hpp>
#include <boost/shared_ptr.hpp>

namespace VelmorTest {

inline void putStoreDoubleInService(TestApplication& app, const boost::shared_ptr<FakeDataStore>& store,
                                    const boost::shared_ptr<Server>& session, const boost::filesystem::path& folder,
                                    const boost::shared_ptr<SyncController>& controller,
                                    const boost::shared_ptr<LocalDataStore>& localStore)
{
    store->server = session;
    store->basePath = folder;
    store->syncController = controller;
    boost::filesystem::create_directories(folder);
    app.setDataStore(store);
    app.setLocalDataStore(localStore);
}

} // namespace VelmorTest
