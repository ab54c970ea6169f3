/*
 * Sets up a whole sync in one process: the constructor fills the server's models from the corpus
 * and installs a store maker whose controller runs on the login's manual scheduler. open() then
 * logs in and fetches store and controller, which are null before it. The destructor takes all
 * this down in the opposite direction. The store makers and the event bus handlers are
 * process-wide, so two of these must not be alive at once.
 */
#pragma once
// The loopback server with a sync corpus in its models, and a real session
// of its user logged in with encryption on, whose store syncs through the
// real sync controller on the session's manual scheduler; every sync it
// asks to confirm is accepted, and each BinaryDataDone is counted. For the
// benchmarks that run a full sync (header-only: only they include it).

#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Data/SyncControllerImpl.h"
#include "Keldar/Data/SyncEvents.h"
#include "Keldar/InstallID.h"
#include "Keldar/Workflow/ConfirmSync.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2Delegate.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/LoopbackLogin.h"
#include "Ostrum/EventBus.h"
#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/Loopback/SyncCorpusLoader.h"
#include "TestSupport/MainLoopHelpers.h"

#include <boost/filesystem/path.hpp>
#include <boost/make_shared.hpp>

#include <atomic>
#include <chrono>
#include <memory>

namespace VelmorTest {

struct LoopbackSyncBench {
    static constexpr const char* Password = "Orchard-Compass-48";
    static constexpr HandlerId EventsHandlerId = 48501;
    static constexpr HandlerId ConfirmHandlerId = 48502;

    LoopbackSyncBench(const boost::filesystem::path& scratch, const SyncCorpusOptions& options,
                      std::chrono::minutes serverLifetime)
        : server(scratch, serverOptions(serverLifetime)), model(server), acks(server, model),
          nodes(server, model, acks, device), libraries(server, model), files(server, model)
    {
        model.addUser("alice", Password);
        corpus = loadSyncCorpus(options, device, nodes, libraries, files, acks);
        // The anchor file has to be in place before open() sends its first request over TLS to the
        // loopback server.
        RequestIOS2Delegate::setTestAnchorFile(server.anchorFile());
        login = std::make_unique<LoopbackLogin>(server.url(), "alice", Password);
        login->config->setScheduledSyncEnabled(false);
        DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
        ManualScheduler& timer = login->scheduler;
        // The maker keeps a reference to the scheduler inside login, so it must not make a
        // controller once login is gone. The controller gets its clock from the same scheduler,
        // which keeps its timers and its idea of now in step.
        makers.syncController = [&timer](const DataStorePtr& dataStore) -> boost::shared_ptr<SyncController> {
            return boost::make_shared<SyncControllerImpl>(dataStore, &timer, [&timer] { return timer.now(); });
        };
        DataStoreImpl::setMakers(makers);
        EventBus::sharedInstance().subscribe(
            [](const EventPtr& event) { boost::dynamic_pointer_cast<ConfirmSync>(event)->accept(); },
            ConfirmHandlerId, typeid(ConfirmSync));
        // The handler holds this, so it has to be unsubscribed before the object goes.
        EventBus::sharedInstance().subscribe([this](const EventPtr&) { ++binaryDataDone; }, EventsHandlerId,
                                             typeid(SyncEvents::BinaryDataDone));
    }

    ~LoopbackSyncBench()
    {
        // Handlers go first, so that events from the work still being drained no longer reach this
        // object. Our own references to controller and store are dropped before the session stops.
        EventBus::sharedInstance().unsubscribe(EventsHandlerId);
        EventBus::sharedInstance().unsubscribe(ConfirmHandlerId);
        drainNamedQueues(std::chrono::seconds(60));
        controller.reset();
        store.reset();
        login->app.setDataStore({});
        login->stopSession();
        login.reset();
        DataStoreImpl::setMakers(DataStoreImpl::defaultMakers());
    }

    LoopbackSyncBench(const LoopbackSyncBench&) = delete;
    LoopbackSyncBench& operator=(const LoopbackSyncBench&) = delete;

    // Logs in and waits for the store's controller to be idle.
    bool open()
    {
        if (!login->logInAndWait()) {
            return false;
        }
        store = login->session->getDataStore();
        login->app.setDataStore(store);
        // A missing store, or a controller of another type, leaves this null and open() answers
        // false.
        controller = boost::dynamic_pointer_cast<SyncControllerImpl>(store ? store->getSyncController() : nullptr);
        return controller && pumpMainLoopUntil([this] { return controller->getState() == SyncState::NotSyncing; },
                                               std::chrono::minutes(2));
    }

    static LoopbackServer::Options serverOptions(std::chrono::minutes lifetime)
    {
        LoopbackServer::Options options;
        options.lifetime = lifetime;
        options.keepRecords = false;
        return options;
    }

    // Members are built in this order and destroyed in reverse: device comes before the nodes
    // model that takes it, and the server before the models made on it, so it outlives them and
    // login.
    const SyncAckModel::Device device{"alice", InstallID::sharedInstance().getDevicePart()};
    LoopbackServer server;
    DeviceApiModel model;
    SyncAckModel acks;
    SyncListModel nodes;
    SyncLibrariesModel libraries;
    FileDownloadModel files;
    SyncCorpus corpus;
    std::unique_ptr<LoopbackLogin> login;
    boost::shared_ptr<DataStore> store;
    boost::shared_ptr<SyncControllerImpl> controller;
    std::atomic<int> binaryDataDone{0};
};

} // namespace VelmorTest
