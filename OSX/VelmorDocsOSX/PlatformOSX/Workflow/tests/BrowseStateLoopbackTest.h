#pragma once
// The browse state over a real login: a session logged in to the loopback
// device-API server (encryption on, scratch XDG folders), the data store
// the login opens with its real node index, search factory, workspaces and
// audit log (audit logging on when a test asks), the application's real
// local document store, and the browse controller entered as the workflow
// machine enters it, over the workflow the test registers through the
// makers (the recording one by default). The server holds one synced
// library of three documents (301 to 303), synced by the entry before a
// test goes on. The test thread is pumped as the UI thread.

#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Data/SyncControllerImpl.h"
#include "Keldar/Data/SyncEvents.h"
#include "Keldar/InstallID.h"
#include "Keldar/Server/ServerStatus.h"
#include "Keldar/Workflow/PathWorkflowController.h"
#include "Keldar/Workflow/tests/RecordingPathWorkflow.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/LoggedInStoreTest.h"
#include "Ostrum/EventBus.h"
#include "TestSupport/Loopback/SyncCorpusLoader.h"
#include "TestSupport/MainLoopHelpers.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace VelmorTest {

class BrowseStateLoopbackTest : public LoggedInStoreTest {
protected:
    static constexpr HandlerId kBrowseStateSyncDoneId = 63101;

    explicit BrowseStateLoopbackTest(const std::string& password = "Harbour-Wicket-63") : LoggedInStoreTest(password)
    {
        EventBus::sharedInstance().subscribe([this](const EventPtr&) { ++syncRunsDone; }, kBrowseStateSyncDoneId,
                                             typeid(SyncEvents::OnlineSyncDone));
        RecordingPathWorkflow::install(&workflow);
        makers.syncController = [this](const DataStorePtr& dataStore) -> boost::shared_ptr<SyncController> {
            return boost::make_shared<SyncControllerImpl>(dataStore, &scheduler, [clock = &scheduler] { return clock->now(); });
        };
        DataStoreImpl::setMakers(makers);
        SyncCorpusOptions options;
        options.documents = 3;
        options.firstId = 301;
        loadSyncCorpus(options, device, nodes, libraries, files, acks);
    }

    ~BrowseStateLoopbackTest() override
    {
        if (controller) {
            controller->exit();
        }
        if (syncController) {
            pumpMainLoopUntil([this] { return !syncController->isSyncInProgress(); }, std::chrono::seconds(60));
        }
        drainNamedQueues();
        EventBus::sharedInstance().unsubscribe(kBrowseStateSyncDoneId);
        controller.reset();
        syncController.reset();
        store.reset();
        app.setDataStore({});
        if (session) {
            session->shutdownDatastore();
        }
        stopSession();
        DataStoreImpl::setMakers(DataStoreImpl::defaultMakers());
        PathWorkflow::setMaker({});
    }

    // Logs in (the login opens the store) and makes the browse controller;
    // storeAvailable is the event the login raised for the machine.
    void logIn()
    {
        ASSERT_NO_FATAL_FAILURE(login());
        ASSERT_TRUE(pumpMainLoopUntil([this] { return session->isDataStoreAvailable(); }, std::chrono::seconds(30)));
        store = boost::dynamic_pointer_cast<DataStoreImpl>(session->getDataStore());
        ASSERT_TRUE(store);
        app.setDataStore(store);
        syncController = boost::dynamic_pointer_cast<SyncControllerImpl>(store->getSyncController());
        ASSERT_TRUE(syncController);
        ASSERT_TRUE(pumpMainLoopUntil([this] { return syncController->getState() == SyncState::NotSyncing; },
                                      std::chrono::seconds(60)));
        for (const EventPtr& event : app.processedEvents()) {
            if (const auto available = boost::dynamic_pointer_cast<ServerStatus::DataStoreAvailable>(event)) {
                storeAvailable = available;
            }
        }
        ASSERT_TRUE(storeAvailable);
        controller = std::make_unique<PathWorkflowController>();
    }

    // What the machine does on entering the browse state.
    void enter()
    {
        controller->event(*storeAvailable);
        controller->entry();
    }

    // Logs in, enters the browse state and waits for its first sync.
    void enterBrowseState()
    {
        ASSERT_NO_FATAL_FAILURE(logIn());
        enter();
        ASSERT_TRUE(pumpMainLoopUntil(
            [this] { return syncRunsDone.load() >= 1 && syncController->getState() == SyncState::NotSyncing; },
            std::chrono::seconds(120)));
    }

    // Before login: the login's policy, with audit logging on.
    void allowAuditLogging()
    {
        config->saveSecurityPolicy(SecurityPolicy::make(JsonWrapper::make(std::string(
                                       R"({"ServerPolicy": true, "allowCachedCredentials": true, )"
                                       R"("allowWebsockets": false, "allowDeviceEncryption": true, )"
                                       R"("allowAuditLogging": true})"))),
                                   "");
    }

    // Bytes written to the store's audit log files so far.
    std::uintmax_t auditBytes() const
    {
        std::uintmax_t bytes = 0;
        boost::system::error_code error;
        for (boost::filesystem::recursive_directory_iterator it(store->getBasePath() / "AuditLog", error), end;
             !error && it != end; it.increment(error)) {
            if (boost::filesystem::is_regular_file(it->path(), error)) {
                bytes += boost::filesystem::file_size(it->path(), error);
            }
        }
        return bytes;
    }

    // The store's makers, set before login; a test may change and set them
    // again.
    DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
    const SyncAckModel::Device device{"alice", InstallID::sharedInstance().getDevicePart()};
    SyncAckModel acks{server, model};
    SyncListModel nodes{server, model, acks, device};
    SyncLibrariesModel libraries{server, model};
    FileDownloadModel files{server, model};
    boost::shared_ptr<SyncControllerImpl> syncController;
    boost::shared_ptr<RecordingPathWorkflow> workflow;
    boost::shared_ptr<ServerStatus::DataStoreAvailable> storeAvailable;
    std::unique_ptr<PathWorkflowController> controller;
    std::atomic<int> syncRunsDone{0};
};

} // namespace VelmorTest
