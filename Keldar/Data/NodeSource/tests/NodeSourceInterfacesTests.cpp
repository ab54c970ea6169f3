/*
 * Checks that a node factory goes by the classes a component had declared when it was registered.
 * One component declares its classes, is registered and counts the refreshes that reach it; a
 * class declared afterwards is served only once the component has been unregistered and registered
 * again.
 */
#include "Keldar/Data/NodeSource/ChildListFilter.h"
#include "Keldar/Data/NodeSource/ChildLister.h"
#include "Keldar/Data/NodeSource/NodeSource.h"

#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeFactory.h"
#include "Ostrum/Component.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

namespace {

// A source, lister and filter that declares what its test tells it to.
class DeclaringComponent : public NodeSource, public ChildLister, public ChildListFilter, public Zyr::Component {
public:
    NodePtr getNode(const NodeID&) override { return {}; }
    void refreshNode(const NodeID&) override { ++refreshes; }
    NodeIDListPtr listChildrenFor(const NodeID&) override { return {}; }
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID&, Time::SteadyTimePoint since) override { return since; }
    NodeIDListPtr filterChildren(NodeIDPtr, const NodeIDList& list) override
    {
        return boost::make_shared<NodeIDList>(list);
    }
    // Goes up on every refreshNode call, whatever the id, so the tests can tell how often the
    // factory asked.
    int refreshes = 0;
};

} // namespace

TEST(NodeSourceInterfaces, ClassesDeclaredAfterRegistrationCountOnlyOnceRegisteredAgain)
{
    const auto component = boost::make_shared<DeclaringComponent>();
    component->registerAsNodeSource(NodeClasses::Workspace);
    component->registerAsNodeSource(NodeClasses::Workspace);
    component->registerAsChildLister(NodeClasses::Workspace);
    component->registerAsChildListFilter(NodeClasses::MenuRoot);
    EXPECT_EQ(component->getNodeSourceClasses(),
              (std::vector<NodeClass>{NodeClasses::Workspace, NodeClasses::Workspace}));
    EXPECT_EQ(component->getChildListFilterClasses(), std::vector<NodeClass>{NodeClasses::MenuRoot});

    NodeFactory factory;
    factory.registerComponent(component);
    // Listed twice, asked twice.
    factory.refreshNode(NodeID::make(NodeClasses::Workspace, 1));
    EXPECT_EQ(component->refreshes, 2);

    component->registerAsNodeSource(NodeClasses::WorkspaceFolder);
    const NodeIDPtr folder = NodeID::make(NodeClasses::WorkspaceFolder, 1);
    // The component's own list has grown, but the factory still uses what it read at registration,
    // so it finds no source and the count stays at 2.
    EXPECT_THROW(factory.refreshNode(folder), NodeFactory::NoSourceForNode);

    factory.unregister(component);
    factory.registerComponent(component);
    factory.refreshNode(folder);
    // Two earlier refreshes plus one: WorkspaceFolder was declared once, so it is asked once,
    // although Workspace is still listed twice.
    EXPECT_EQ(component->refreshes, 3);
}
