#include "Keldar/ExtendedConfiguration.h"

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeID.h"
#include "Keldar/Generated/ServerModel/CitrixSettingsDTO.h"
#include "Keldar/JSON/JsonMapping.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Ostrum/Debug/Channel.h"

#include <boost/make_shared.hpp>

#include <set>
#include <vector>

ExtendedConfiguration::ExtendedConfiguration()
    : channelConfigsById(boost::make_shared<ChannelConfigMap>()),
      channelConfigsByNsthread(boost::make_shared<ChannelConfigMap>())
{
}

ExtendedConfiguration::ExtendedConfiguration(const boost::shared_ptr<JsonWrapper>& wrapper)
    : ExtendedConfigurationBase(wrapper),
      channelConfigsById(boost::make_shared<ChannelConfigMap>()),
      channelConfigsByNsthread(boost::make_shared<ChannelConfigMap>())
{
}

boost::shared_ptr<ExtendedConfiguration> ExtendedConfiguration::make()
{
    auto configuration = boost::make_shared<ExtendedConfiguration>();
    configuration->init();
    return configuration;
}

boost::shared_ptr<ExtendedConfiguration> ExtendedConfiguration::make(const boost::shared_ptr<JsonWrapper>& wrapper)
{
    auto configuration = boost::make_shared<ExtendedConfiguration>(wrapper);
    configuration->init();
    return configuration;
}

void ExtendedConfiguration::init()
{
    const boost::shared_ptr<JsonWrapper> configs = getChannelConfigs();
    if (!configs)
        return;
    for (const std::string& name : configs->keyset()) {
        // The member exists, so this only checks it: a value that is not an
        // object throws the JSON type error instead of being skipped.
        configs->getOrCreateRawSubObject(name);
        const auto config = ServerModel::ChannelConfigDTO::make(configs->getSubObject(name));
        channelConfigsById->put(config->getId(), config);
        channelConfigsByNsthread->put(config->getNsthread(), config);
    }
}

ExtendedConfiguration::ChannelConfigMapPtr ExtendedConfiguration::getChannelConfigsById() const
{
    return channelConfigsById;
}

std::string ExtendedConfiguration::getCitrixAppForType(const std::string& contentType) const
{
    // Each part is tested before it is read: a configuration without Citrix
    // settings, or a type without an application, is normal and not logged.
    if (!hasCitrixSettings())
        return std::string();
    const ServerModel::CitrixSettingsDTOPtr settings = getCitrixSettings();
    if (!settings || !settings->hasContentTypeMap())
        return std::string();
    const boost::shared_ptr<JsonWrapper> map = settings->getContentTypeMap();
    if (!map || map->valueType(contentType) != JsonMapping::str_type)
        return std::string();
    return map->getString(contentType);
}

namespace {

// Deep enough for any real folder tree; a longer chain is taken as a loop.
constexpr int kMaxChannelAncestry = 64;

// The node of the parent folder: a browsed node's parent is browsed too, or
// synced; a synced node's parent is synced (only a browsing session has
// browsed nodes to ask for).
NodePtr channelParentOf(const Node& node)
{
    if (!NodeFactory::installedInstance())
        return NodePtr();
    const long long parent = node.getChannelParent();
    std::vector<NodeIDPtr> candidates;
    if (node.getID().isBrowseChannelNode())
        candidates.push_back(NodeID::make(NodeClasses::BrowseChannelNode, parent));
    candidates.push_back(NodeID::makeChannelNodeID(parent));
    for (const NodeIDPtr& id : candidates) {
        if (!id)
            continue;
        if (NodePtr found = id->getNode())
            return found;
    }
    return NodePtr();
}

// The channel of a node without a tree number: the first ancestor's that
// has one, or the channel whose id is an ancestor's (or, for a channel's
// top node, its own) id.
ServerModel::ChannelConfigDTOPtr findChannelConfig(const boost::shared_ptr<const Node>& node,
                                                   const ExtendedConfiguration::ChannelConfigMap& byId,
                                                   const ExtendedConfiguration::ChannelConfigMap& byNsthread)
{
    boost::shared_ptr<const Node> current = node;
    std::set<long long> visited;
    for (int depth = 0; current && depth < kMaxChannelAncestry; ++depth) {
        if (current->hasNsthread()) {
            const long long nsthread = current->getNsthread();
            return nsthread > 0 ? byNsthread.getPtr(nsthread) : ServerModel::ChannelConfigDTOPtr();
        }
        if (!current->hasChannelParent()) {
            // Only a channel's own top node has no parent within a channel.
            return current->getID().isChannelNodeOrBrowse()
                       ? byId.getPtr(current->getID().getValue())
                       : ServerModel::ChannelConfigDTOPtr();
        }
        const long long parent = current->getChannelParent();
        if (const ServerModel::ChannelConfigDTOPtr config = byId.getPtr(parent))
            return config;
        if (!visited.insert(parent).second)
            break;
        current = channelParentOf(*current);
    }
    return ServerModel::ChannelConfigDTOPtr();
}

} // namespace

boost::shared_ptr<SecurityPolicy> ExtendedConfiguration::getChannelSecurityPolicy(
    const boost::shared_ptr<const Node>& node) const
{
    if (!node || !channelConfigsByNsthread || !channelConfigsById)
        return boost::shared_ptr<SecurityPolicy>();
    if (node->hasNsthread()) {
        const long long nsthread = node->getNsthread();
        if (nsthread <= 0)
            return boost::shared_ptr<SecurityPolicy>();
        const ServerModel::ChannelConfigDTOPtr config = channelConfigsByNsthread->getPtr(nsthread);
        return config ? config->getSecurityPolicy() : boost::shared_ptr<SecurityPolicy>();
    }
    // A node listed by a library or a search often comes without its tree
    // number; its channel is still known through its parents.
    const ServerModel::ChannelConfigDTOPtr config
        = findChannelConfig(node, *channelConfigsById, *channelConfigsByNsthread);
    if (config)
        return config->getSecurityPolicy();
    ZYR_WARN("ExtendedConfiguration",
             "Tried to get channel security policy for node {0} ({1}), but both channelId and nsthread were not "
             "available",
             node->getID(), node->getTitle());
    return boost::shared_ptr<SecurityPolicy>();
}
