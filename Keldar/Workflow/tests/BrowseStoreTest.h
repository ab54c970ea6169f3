#pragma once
// The browse state over a real data store: a session double (encryption on,
// keys loaded) whose data store is a DataStoreImpl in a scratch data home,
// with the component doubles except a real search factory and workspace
// source, a sync controller whose state the test sets and the recording
// history; the browse controller over a recording PathWorkflow registered
// through the platform's maker. Node doubles are put into the store's node
// index (channel nodes) and library doubles (libraries and their children).

#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeSource/SearchFactory.h"
#include "Keldar/Data/NodeSource/WorkspaceSourceImpl.h"
#include "Keldar/Data/tests/DataStoreDoubles.h"
#include "Keldar/Security/tests/FakeKeyList.h"
#include "Keldar/Server/ServerStatus.h"
#include "Keldar/ServerModelImpl/tests/FakeSecurityPolicy.h"
#include "Keldar/Workflow/PathWorkflowController.h"
#include "Keldar/Workflow/tests/RecordingPathWorkflow.h"
#include "Keldar/tests/TestApplication.h"
#include "Ostrum/EventBus.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace VelmorTest {

// The libraries double whose child lists are made again at every look-up,
// so a list put in it is what the next look-up sees.
class FreshSyncLibraries : public SyncLibrariesDouble {
public:
    using SyncLibrariesDouble::SyncLibrariesDouble;
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID&, Time::SteadyTimePoint since) override
    {
        return since + std::chrono::milliseconds(1);
    }
};

class BrowseStoreTest : public ::testing::Test {
protected:
    BrowseStoreTest()
    {
        // The shared singletons are made here, on the main thread.
        EventBus::sharedInstance();
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        TestApplication::instance().setKeyList(boost::make_shared<FakeKeyList>(true));
        server->securityPolicy = boost::make_shared<const FakeSecurityPolicy>(true);
        TestApplication::instance().setServer(server);
        RecordingPathWorkflow::install(&workflow);
    }

    ~BrowseStoreTest() override
    {
        if (controller) {
            controller->exit();
        }
        drainNamedQueues();
        controller.reset();
        closeStore();
        PathWorkflow::setMaker({});
        DataStoreImpl::setMakers(DataStoreImpl::defaultMakers());
        TestApplication::instance().setServer({});
        TestApplication::instance().setKeyList({});
    }

    // Opens the store (without a sync controller when asked) and makes the
    // controller; the store is the application's current one.
    void openStore(bool withoutSyncController = false)
    {
        DataStoreImpl::Makers makers = doubleMakers(journal);
        makers.searchFactory = [](const DataStorePtr& store) { return boost::make_shared<SearchFactory>(store); };
        makers.workspaceSource = [](const DataStorePtr& store) {
            return boost::make_shared<WorkspaceSourceImpl>(store);
        };
        makers.syncLibraries = [this](const DataStorePtr&) {
            return boost::make_shared<FreshSyncLibraries>(
                journal, "SyncLibraries",
                DeclaredClasses{{NodeClasses::Library, NodeClasses::FormLibrary},
                                {NodeClasses::LibraryRoot, NodeClasses::Library},
                                {}});
        };
        makers.syncController = [this](const DataStorePtr&) { return syncController; };
        makers.recentGroupFactory = [this](const DataStorePtr&) { return history; };
        DataStoreImpl::setMakers(makers);
        store = boost::make_shared<DataStoreImpl>(server, "b70a5e", boost::signals2::connection(),
                                                  withoutSyncController);
        server->dataStore = store;
        store->init();
        TestApplication::instance().setDataStore(store);
        controller = std::make_unique<PathWorkflowController>();
    }

    void closeStore()
    {
        if (!store) {
            return;
        }
        TestApplication::instance().setDataStore({});
        server->dataStore.reset();
        store->shutdown();
        store.reset();
    }

    // Binds the controller to the store's server and enters the state, as
    // the machine does.
    void enter()
    {
        controller->event(ServerStatus::DataStoreAvailable(store));
        controller->entry();
    }

    // Raises the event for the worker pool and pumps until the workflow has
    // recorded `count` more calls.
    ::testing::AssertionResult raiseAndSettle(const EventPtr& event, std::size_t count = 1)
    {
        const std::size_t before = workflow->size();
        TestApplication::instance().raiseEvent(event, DispatchType::WorkerThread);
        if (!pumpMainLoopUntil([&] { return workflow->size() >= before + count; })) {
            return ::testing::AssertionFailure() << "the workflow saw " << workflow->size() - before << " calls";
        }
        drainNamedQueues();
        return ::testing::AssertionSuccess();
    }

    // Raises the event and waits until everything it led to has run.
    void raiseAndDrain(const EventPtr& event)
    {
        TestApplication::instance().raiseEvent(event, DispatchType::WorkerThread);
        drainNamedQueues();
    }

    boost::shared_ptr<NodeIndexDouble> channelNodes() const
    {
        return boost::dynamic_pointer_cast<NodeIndexDouble>(store->getNodeIndex());
    }
    boost::shared_ptr<FreshSyncLibraries> libraries() const
    {
        return boost::dynamic_pointer_cast<FreshSyncLibraries>(store->getSyncLibraries());
    }

    TempDir home;
    DataStoreJournalPtr journal = boost::make_shared<DataStoreJournal>();
    const boost::shared_ptr<BrowseTestServer> server = boost::make_shared<BrowseTestServer>();
    const boost::shared_ptr<BrowseSyncController> syncController = boost::make_shared<BrowseSyncController>();
    const boost::shared_ptr<FakeRecentGroupFactory> history = boost::make_shared<FakeRecentGroupFactory>();
    boost::shared_ptr<DataStoreImpl> store;
    boost::shared_ptr<RecordingPathWorkflow> workflow;
    std::unique_ptr<PathWorkflowController> controller;
};

} // namespace VelmorTest
