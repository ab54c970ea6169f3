#pragma once
// A real data store (real node index over the encrypted index, real node
// factory) whose saved searches, search factory, search runner, recent
// groups, searches menu and PDF attachment source are the production ones,
// with a node source of the test's own behind the index for nodes the test
// makes by hand (channel nodes the index does not hold, notebooks, folders,
// browse nodes).

#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeSource/SearchRunner.h"
#include "Keldar/Data/NodeSource/tests/NodeIndexTestStore.h"
#include "Keldar/Data/tests/TitledNodes.h"

namespace VelmorTest {

class RealSourcesStoreTest : public NodeIndexStoreTest {
protected:
    void SetUp() override
    {
        NodeIndexStoreTest::SetUp();
        const DataStoreImpl::Makers own = DataStoreImpl::defaultMakers();
        DataStoreImpl::Makers makers = DataStoreImpl::getMakers();
        makers.savedSearches = own.savedSearches;
        makers.searchFactory = own.searchFactory;
        makers.searchRunner = own.searchRunner;
        makers.recentGroupFactory = own.recentGroupFactory;
        makers.searchesMenuSource = own.searchesMenuSource;
        makers.pdfAttachmentSource = own.pdfAttachmentSource;
        DataStoreImpl::setMakers(makers);
    }
    void TearDown() override
    {
        closeStore();
        NodeIndexStoreTest::TearDown();
    }

    // A new store over the same folder; the served nodes come after the
    // store's own sources.
    void openStore()
    {
        closeStore();
        open();
        factory_ = NodeFactory::sharedPtr();
        for (const NodeClass& nodeClass : {NodeClasses::ChannelNode, NodeClasses::BrowseChannelNode,
                                           NodeClasses::NotebookFile, NodeClasses::WorkspaceFolder}) {
            factory_->registerNodeSourceFor(served.get(), nodeClass);
        }
    }
    void closeStore()
    {
        if (factory_) {
            factory_->unregister(static_cast<const NodeSource*>(served.get()));
            factory_.reset();
        }
        close();
    }

    // A file node of that identity, served by the test's source.
    NodePtr serveFile(const NodeID& id, const std::string& title)
    {
        const NodePtr node = boost::make_shared<Node>(id, title);
        node->setNodeType(Node::NODE_TYPE_FILE);
        served->put(node);
        return node;
    }

    boost::shared_ptr<TitledNodes> served = boost::make_shared<TitledNodes>();

private:
    NodeFactoryPtr factory_;
};

} // namespace VelmorTest
