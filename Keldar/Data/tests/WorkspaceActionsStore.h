/*
 * Gives tests a store that can be closed and reopened over one scratch folder, so that what an
 * action wrote can be read back as after a restart. SetUp installs keys and policy, then open()
 * builds the store, links it to server and application and registers the served nodes; close()
 * undoes this and does nothing when there is no store. The helpers ask the current store, so they
 * stay right after a reopening, while a source obtained earlier belongs to the old store.
 */
#pragma once
// A real data store in a scratch data home for the node-action tests: its
// workspace source, saved searches, searches menu, node index and node
// action manager are the production ones, the session is a TestServer that
// hands the store out, and channel nodes are titled nodes the test serves
// itself behind the store's own sources.

#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeSource/SavedSearches.h"
#include "Keldar/Data/NodeSource/SearchesMenuSource.h"
#include "Keldar/Data/NodeSource/WorkspaceSource.h"
#include "Keldar/Data/tests/LocalDataTestSetup.h"
#include "Keldar/Data/tests/NodeIDLists.h"
#include "Keldar/Data/tests/TitledNodes.h"
#include "Keldar/tests/TestApplication.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace VelmorTest {

class WorkspaceActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Called for their effect alone, so that queue and bus exist before the store and the
        // tests use them.
        WorkQueue::sharedInstance();
        EventBus::sharedInstance();
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        VelmorTest::installKeyList();
        VelmorTest::useServerPolicy(true, false);
        DataStoreImpl::setMakers(DataStoreImpl::defaultMakers());
        open();
    }
    void TearDown() override
    {
        // Closing comes first, while application and server are still set, and draining then lets
        // queued work finish before those links go.
        close();
        VelmorTest::drainNamedQueues();
        DataStoreImpl::setMakers(DataStoreImpl::defaultMakers());
        app.setLocalDataStore({});
        app.setServer({});
        app.setKeyList({});
    }

    // A new data store over the same folder, as at the next login.
    void open()
    {
        // Makes open() usable in mid-test as a restart. On the first call, from SetUp, there is no
        // store and close() returns at once.
        close();
        store = boost::make_shared<DataStoreImpl>(server, "ws-actions", boost::signals2::connection());
        server->dataStore = store;
        store->init();
        app.setDataStore(store);
        // Kept as a member so that close() unregisters from the very factory that was registered
        // with. Registration follows init(), which puts the served nodes behind the store's own
        // sources.
        factory = NodeFactory::sharedPtr();
        factory->registerNodeSourceFor(served.get(), NodeClasses::ChannelNode);
    }
    void close()
    {
        if (!store) {
            return;
        }
        // Has to happen before the factory pointer is dropped and while the store is still
        // running.
        factory->unregister(static_cast<const NodeSource*>(served.get()));
        factory.reset();
        app.setDataStore({});
        store->shutdown();
        server->dataStore.reset();
        store.reset();
    }

    WorkspaceSourcePtr workspaces() const { return store->getWorkspaceSource(); }
    WorkspaceSource::Saver saver() const { return WorkspaceSource::Saver(workspaces()); }
    std::string children(const NodeIDPtr& container) const { return idTexts(workspaces()->listChildrenFor(*container)); }
    NodePtr nodeOf(const NodeIDPtr& id) const { return NodeFactory::sharedInstance().getNode(id); }
    boost::filesystem::path workspaceFile() const { return store->getBasePath() / "Workspaces.txt"; }
    std::string menuIds() const
    {
        return idTexts(store->getSearchesMenuSource()->listChildrenFor(*SearchesMenuSource::getSearchesMenuRootID()));
    }
    NodeIDListPtr savedSearchIds() const
    {
        return store->getSavedSearches()->listChildrenFor(*NodeID::make(NodeClasses::SearchesMenuRoot, 0));
    }

    NodeIDPtr addWorkspace(const std::string& title) { return workspaces()->addWorkspace(title, saver()); }
    NodeIDPtr addFolder(const std::string& title, const NodeIDPtr& parent)
    {
        // One saver spans both steps, so they form one batch. Creating the folder does not list it
        // under its parent; addChildNode() does that.
        const WorkspaceSource::Saver batch = saver();
        const NodeIDPtr id = workspaces()->addWorkspaceFolder(title, parent, batch);
        workspaces()->addChildNode(parent, id, batch);
        return id;
    }
    void addEntry(const NodeIDPtr& parent, const NodeIDPtr& child) { workspaces()->addChildNode(parent, child, saver()); }
    NodeIDPtr document(NodeID::value_t value, const std::string& title)
    {
        // The node lives in the fixture's served source and not in the store's files, so it can
        // still be found after open() has replaced the store.
        const NodeIDPtr id = NodeID::makeChannelNodeID(value);
        served->add(*id, title);
        return id;
    }

    template <class Action>
    boost::shared_ptr<Action> action(const NodePtr& node, bool withServer = true)
    {
        // Without a server the action is left as constructed, which the tests of the "Server not
        // available" paths need.
        const auto made = boost::make_shared<Action>(node);
        if (withServer) {
            made->setServer(server);
        }
        return made;
    }

    VelmorTest::TempDir folder;
    TestApplication& app = TestApplication::instance();
    boost::shared_ptr<TestServer> server = boost::make_shared<TestServer>();
    boost::shared_ptr<DataStoreImpl> store;
    NodeFactoryPtr factory;
    boost::shared_ptr<VelmorTest::TitledNodes> served = boost::make_shared<VelmorTest::TitledNodes>();
};

} // namespace VelmorTest
