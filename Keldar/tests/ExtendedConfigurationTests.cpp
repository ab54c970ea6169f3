// The extended configuration: its channel index, the Citrix look-up and the
// records it holds.

#include "Keldar/ExtendedConfiguration.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Keldar/Generated/ServerModel/CitrixSettingsDTO.h"
#include "Keldar/JSON/tests/LogChannels.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <type_traits>

namespace {

using ServerModel::ChannelConfigDTO;

// Shows the index by nsthread, which only the channel look-up of a node reads.
class IndexedConfiguration : public ExtendedConfiguration {
public:
    using ExtendedConfiguration::ExtendedConfiguration;
    ChannelConfigMapPtr byNsthread() const { return channelConfigsByNsthread; }
};

boost::shared_ptr<IndexedConfiguration> indexed(const char* json)
{
    auto configuration = boost::make_shared<IndexedConfiguration>(JsonWrapper::make(json));
    configuration->init();
    return configuration;
}

template <class T>
concept MakesEmpty = requires { T::make(); };

TEST(ExtendedConfigurationTest, ChannelsAreIndexedByIdAndByNsthread)
{
    // "b" sorts after "a": of two channels of one tree the later one is found.
    const auto configuration = indexed(R"({"channelConfigs": {
        "b": {"id": 2, "nsthread": 7, "name": "second"},
        "a": {"id": 1, "nsthread": 7, "name": "first"},
        "c": {"id": 3, "name": "no tree"}}})");
    const auto byId = configuration->getChannelConfigsById();
    EXPECT_EQ(byId->size(), 3u);
    EXPECT_EQ(byId->get(1)->getName(), "first");
    EXPECT_EQ(byId->get(2)->getName(), "second");
    const auto byNsthread = configuration->byNsthread();
    EXPECT_EQ(byNsthread->size(), 2u);
    EXPECT_EQ(byNsthread->get(7)->getName(), "second");
    EXPECT_EQ(byNsthread->get(0)->getName(), "no tree");

    // The indexed entries are views of the configuration's JSON.
    byId->get(1)->setTenant("acme");
    EXPECT_EQ(configuration->getChannelConfigs()->getSubObject("a")->getString("tenant"), "acme");
}

TEST(ExtendedConfigurationTest, OnlyMakeBuildsTheIndex)
{
    const char* json = R"({"channelConfigs": {"x": {"id": 5, "nsthread": 6}}})";
    EXPECT_EQ(ExtendedConfiguration(JsonWrapper::make(json)).getChannelConfigsById()->size(), 0u);
    EXPECT_EQ(ExtendedConfiguration::make(JsonWrapper::make(json))->getChannelConfigsById()->size(), 1u);
    EXPECT_EQ(ExtendedConfiguration::make()->getChannelConfigsById()->size(), 0u);
    EXPECT_EQ(ExtendedConfiguration::make(JsonWrapper::make("{}"))->getChannelConfigsById()->size(), 0u);
}

TEST(ExtendedConfigurationTest, AChannelEntryThatIsNotAnObjectFails)
{
    EXPECT_THROW(ExtendedConfiguration::make(JsonWrapper::make(R"({"channelConfigs": {"a": {"id": 1}, "b": []}})")),
                 std::runtime_error);
    EXPECT_THROW(ExtendedConfiguration::make(JsonWrapper::make(R"({"channelConfigs": {"a": null}})")),
                 std::runtime_error);
}

TEST(ExtendedConfigurationTest, CitrixApplicationsByContentType)
{
    const auto configuration = ExtendedConfiguration::make(JsonWrapper::make(R"({"citrixSettings": {
        "enableCitrixIntegration": true,
        "contentTypeMap": {"application/msword": "Word", "application/pdf": 3}}})"));
    const auto withoutSettings = ExtendedConfiguration::make();
    const auto withoutMap = ExtendedConfiguration::make(JsonWrapper::make(R"({"citrixSettings": {}})"));
    VelmorTest::showDebugLines({"JsonWrapper"});
    VelmorTest::CoreLogCapture log;
    struct Case {
        const char* contentType;
        const char* application;
    };
    for (const Case& c : {Case{"application/msword", "Word"}, Case{"application/pdf", ""}, Case{"text/plain", ""},
                          Case{"", ""}})
        EXPECT_EQ(configuration->getCitrixAppForType(c.contentType), c.application) << c.contentType;
    EXPECT_EQ(withoutSettings->getCitrixAppForType("application/msword"), "");
    EXPECT_EQ(withoutMap->getCitrixAppForType("application/msword"), "");
    EXPECT_TRUE(log.lines().empty());
}

TEST(ExtendedConfigurationTest, CitrixSettingsAreAViewOfTheConfiguration)
{
    EXPECT_FALSE(ExtendedConfiguration::make()->getCitrixSettings());
    const auto configuration
        = ExtendedConfiguration::make(JsonWrapper::make(R"({"citrixSettings": {"domain": "CORP"}})"));
    const auto settings = configuration->getCitrixSettings();
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->isPassThroughCredentials());
    settings->setDomain("EXAMPLE");
    EXPECT_EQ(configuration->getSubObject("citrixSettings")->getString("domain"), "EXAMPLE");
}

TEST(ExtendedConfigurationTest, RolesReadInOrderAndAMissingListIsQuiet)
{
    const auto twoRoles = ExtendedConfiguration::make(JsonWrapper::make(R"({"roles": ["Administrator", "Editor"]})"));
    const auto noRoles = ExtendedConfiguration::make();
    VelmorTest::showDebugLines({"JsonWrapper"});
    VelmorTest::CoreLogCapture log;
    EXPECT_EQ(twoRoles->getRoles(), (std::vector<std::string>{"Administrator", "Editor"}));
    EXPECT_TRUE(noRoles->getRoles().empty());
    EXPECT_TRUE(log.lines().empty());
    EXPECT_THROW(noRoles->setRoles({"Administrator"}), std::runtime_error);
}

// A node as a server reply gives it, read by the node's own JSON form.
NodePtr nodeFrom(const NodeClass& nodeClass, NodeID::value_t id, const std::string& json)
{
    return boost::make_shared<Node>(*NodeID::make(nodeClass, id), *JsonWrapper::make(json),
                                    boost::shared_ptr<Server>());
}

// The synced and browsed nodes the node factory knows, by identity.
class KnownNodes : public NodeSource {
public:
    void add(const NodePtr& node) { nodes_[node->getID().toString()] = node; }
    NodePtr getNode(const NodeID& id) override
    {
        const auto found = nodes_.find(id.toString());
        return found == nodes_.end() ? NodePtr() : found->second;
    }

private:
    std::map<std::string, NodePtr> nodes_;
};

TEST(ExtendedConfigurationTest, ANodeWithoutNsthreadGetsTheChannelOfItsParents)
{
    // Two channels; their policies differ in one flag, which tells them apart.
    const auto configuration = ExtendedConfiguration::make(JsonWrapper::make(R"({"channelConfigs": {
        "a": {"id": 7000, "nsthread": 7, "securityPolicy": {"allowPrint": true}},
        "b": {"id": 8000, "nsthread": 8, "securityPolicy": {"allowPrint": false}}}})"));
    KnownNodes known;
    const NodeFactoryPtr factory = boost::make_shared<NodeFactory>();
    NodeFactory::setSharedInstance(factory);
    factory->registerNodeSourceFor(&known, NodeClasses::ChannelNode);
    factory->registerNodeSourceFor(&known, NodeClasses::BrowseChannelNode);
    // A synced folder of channel b; a browsed folder below channel a that
    // came without its tree number; two folders that name each other.
    known.add(nodeFrom(NodeClasses::ChannelNode, 50, R"({"name": "Reports", "nsthread": 8, "channelParent": 8000})"));
    known.add(nodeFrom(NodeClasses::BrowseChannelNode, 60, R"({"name": "Quarterly", "channelParent": 7000})"));
    known.add(nodeFrom(NodeClasses::ChannelNode, 70, R"({"name": "Loop A", "channelParent": 71})"));
    known.add(nodeFrom(NodeClasses::ChannelNode, 71, R"({"name": "Loop B", "channelParent": 70})"));

    struct Case {
        const char* what;
        const NodeClass& nodeClass;
        NodeID::value_t id;
        const char* json;
        int channel; // 7 or 8 for the channel found, 0 for none
    };
    const Case cases[] = {
        {"its own nsthread", NodeClasses::ChannelNode, 1, R"({"nsthread": 7, "channelParent": 8000})", 7},
        {"its own nsthread, no such channel", NodeClasses::ChannelNode, 2, R"({"nsthread": 9})", 0},
        {"a parent that is a channel", NodeClasses::BrowseChannelNode, 3, R"({"channelParent": 7000})", 7},
        {"a synced parent's nsthread", NodeClasses::BrowseChannelNode, 4, R"({"channelParent": 50})", 8},
        {"a browsed grandparent that is a channel", NodeClasses::BrowseChannelNode, 5, R"({"channelParent": 60})", 7},
        {"a synced node's parent only browsed", NodeClasses::ChannelNode, 10, R"({"channelParent": 60})", 0},
        {"a channel's own top node", NodeClasses::BrowseChannelNode, 8000, R"({"name": "Channel B"})", 8},
        {"an unknown parent", NodeClasses::ChannelNode, 6, R"({"channelParent": 99})", 0},
        {"parents in a loop", NodeClasses::ChannelNode, 7, R"({"channelParent": 70})", 0},
        {"no parent and no channel of its id", NodeClasses::ChannelNode, 9, R"({"name": "Loose"})", 0},
        {"a library of a channel's id", NodeClasses::Library, 7000, R"({"name": "Library"})", 0},
    };
    for (const Case& c : cases) {
        VelmorTest::CoreLogCapture log;
        const SecurityPolicyPtr policy = configuration->getChannelSecurityPolicy(nodeFrom(c.nodeClass, c.id, c.json));
        if (c.channel == 0) {
            EXPECT_FALSE(policy) << c.what;
        } else {
            ASSERT_TRUE(policy) << c.what;
            EXPECT_EQ(policy->getAllowPrint(), c.channel == 7) << c.what;
        }
        // Only a node without nsthread whose channel is not found is told of.
        const bool warned = c.channel == 0 && std::string(c.json).find("nsthread") == std::string::npos;
        EXPECT_EQ(log.onChannel("ExtendedConfiguration").size(), warned ? 1u : 0u) << c.what;
    }
    factory->unregister(static_cast<const NodeSource*>(&known));
}

TEST(ChannelConfigDTOTest, TheChannelPolicyIsASecurityPolicyInPlace)
{
    static_assert(!std::is_default_constructible_v<ChannelConfigDTO>);
    static_assert(!MakesEmpty<ChannelConfigDTO>);
    static_assert(MakesEmpty<ServerModel::CitrixSettingsDTO>);
    const auto channel = ChannelConfigDTO::make(
        JsonWrapper::make(R"({"id": 4, "nsthread": 9, "securityPolicy": {"allowPrint": true}})"));
    const SecurityPolicyPtr channelPolicy = channel->getSecurityPolicy();
    ASSERT_TRUE(channelPolicy);
    EXPECT_TRUE(channelPolicy->getAllowPrint());
    channelPolicy->setAllowPrint(false);
    EXPECT_FALSE(channel->getSubObject("securityPolicy")->getBool("allowPrint"));
    EXPECT_FALSE(ChannelConfigDTO::make(JsonWrapper::make(R"({"id": 4})"))->getSecurityPolicy());
}

} // namespace
