// The wrapper factory: constructors by the exact unqualified core name, one
// per generated class; the application wrapped as the services; an action
// wrapped as the most derived class that has a wrapper, its handle freed once.

#include "Pontrel/tests/BridgeTestSupport.h"

#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/generated/Wrappers/Actions.h"
#include "Pontrel/generated/Wrappers/Events_nodes.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/helpers/WrapperFactory.h"

#include "Keldar/Data/ActionBase.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeAction.h"
#include "Keldar/Data/ServerNodeAction.h"
#include "Keldar/Data/NodeSource/BrowseSource.h"
#include "TestSupport/TestSupport.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <set>
#include <string>
#include <typeinfo>

namespace {

// An action class of the core that has no wrapper of its own.
class TestOnlyNodeAction : public NodeAction {
public:
    using NodeAction::NodeAction;
    void execute() override {}
    std::string name() const override { return "Test only"; }
    std::string icon() const override { return ""; }
};

boost::shared_ptr<Node> browseRoot()
{
    return boost::make_shared<Node>(BrowseSource::getBrowseRootID());
}

struct ActionDeleteTag {};
struct RenameDeleteTag {};

} // namespace

TEST(BridgeFactory, ConstructorsAreFoundByTheExactNameAndMakeTheirClass)
{
    const Pontrel::WrapperFactory& factory = Pontrel::WrapperFactory::instance();
    const auto constructor = factory.getConstructor("NodeUpdatedChildren");
    ASSERT_TRUE(constructor);
    const auto id = Pontrel::NodeID::makeChannelNodeID(5);
    const Pontrel::Handle event = Pontrel::slots().NodeUpdatedChildren_make(id->getUnsafePtr(), true);
    const auto made = constructor(event);
    ASSERT_TRUE(made);
    EXPECT_EQ(typeid(*made), typeid(Pontrel::NodeUpdatedChildren));
    EXPECT_TRUE(std::dynamic_pointer_cast<Pontrel::NodeUpdatedChildren>(made)->getChildrenChanged());

    for (const char* name : {"nodeUpdatedChildren", "NodeUpdatedChildren ", "Pontrel::NodeUpdatedChildren", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(factory.getConstructor(name));
    }

    const auto application = factory.getConstructor("Application");
    ASSERT_TRUE(application);
    const auto services = application(Pontrel::slots().Application_getSharedPtr());
    ASSERT_TRUE(services);
    EXPECT_EQ(typeid(*services), typeid(Pontrel::ApplicationServices));
    EXPECT_FALSE(Pontrel::WrapperFactory::instance().makeApplication(Pontrel::NULLPTR));
}

TEST(BridgeFactory, TheNameTableHasOneEntryPerBoundFamilyOfTheInterface)
{
    std::ifstream in(VelmorTest::sourceDir() + "/Pontrel/generated/KeldarFFI/counts.json");
    ASSERT_TRUE(in) << "the C interface's figures";
    const nlohmann::json counts = nlohmann::json::parse(in);
    std::set<std::string> families;
    for (const auto& [kind, names] : counts.at("families").items()) {
        for (const auto& name : names) {
            families.insert(name.get<std::string>());
        }
    }
    // The families the bridge exports but does not bind.
    for (const char* unbound : {"HasEventHandlers", "HasHashCode", "Renameable"}) {
        EXPECT_EQ(families.erase(unbound), 1u) << unbound;
    }

    std::set<std::string> keys;
    for (const auto& [name, info] : Pontrel::WrapperFactory::instance().nameToInfo) {
        keys.insert(name);
        EXPECT_TRUE(info.constructor) << name;
    }
    EXPECT_EQ(keys, families);
    EXPECT_EQ(keys.size(), 456u);
}

TEST(BridgeFactory, AnActionIsWrappedAsItsMostDerivedWrappedClassAndItsHandleFreedOnce)
{
    PontrelTest::CountedDelete<ActionDeleteTag> plainDeletes(Pontrel::slots().NodeAction_delete);
    PontrelTest::CountedDelete<RenameDeleteTag> renameDeletes(Pontrel::slots().RenameNodeChannelNodeAction_delete);

    auto rename = boost::make_shared<RenameNodeChannelNodeAction>(boost::shared_ptr<Server>(), NodeList{browseRoot()});
    const boost::weak_ptr<RenameNodeChannelNodeAction> renameAlive = rename;
    auto wrapped = Pontrel::WrapperFactory::instance().makeNodeAction(PontrelTest::boxOf<ActionBase>(rename));
    rename.reset();
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(typeid(*wrapped), typeid(Pontrel::RenameNodeChannelNodeAction));
    // The plain wrapper of the look-up gave its handle up.
    EXPECT_EQ(plainDeletes.calls(), 0);
    wrapped.reset();
    EXPECT_EQ(renameDeletes.calls(), 1);
    EXPECT_EQ(plainDeletes.calls(), 0);
    EXPECT_TRUE(renameAlive.expired());

    auto other = boost::make_shared<TestOnlyNodeAction>(browseRoot());
    const boost::weak_ptr<TestOnlyNodeAction> otherAlive = other;
    auto plain = Pontrel::WrapperFactory::instance().makeNodeAction(PontrelTest::boxOf<ActionBase>(other));
    other.reset();
    ASSERT_TRUE(plain);
    EXPECT_EQ(typeid(*plain), typeid(Pontrel::NodeAction));
    plain.reset();
    EXPECT_EQ(plainDeletes.calls(), 1);
    EXPECT_EQ(renameDeletes.calls(), 1);
    EXPECT_TRUE(otherAlive.expired());

    EXPECT_FALSE(Pontrel::WrapperFactory::instance().makeNodeAction(Pontrel::NULLPTR));
}
