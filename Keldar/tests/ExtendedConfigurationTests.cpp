// The extended configuration: its channel index, the Citrix look-up and the
// records it holds.

#include "Keldar/ExtendedConfiguration.h"
#include "Keldar/Generated/ServerModel/CitrixSettingsDTO.h"
#include "Keldar/JSON/tests/LogChannels.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <gtest/gtest.h>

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
