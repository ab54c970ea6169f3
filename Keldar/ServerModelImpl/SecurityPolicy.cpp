#include "Keldar/ServerModelImpl/SecurityPolicy.h"

#include "Keldar/Application.h"
#include "Keldar/Data/Node.h"
#include "Keldar/ExtendedConfiguration.h"
#include "Keldar/Server/Server.h"
#include "Ostrum/VersionNumber.h"

#include <boost/format.hpp>
#include <boost/make_shared.hpp>

#include <algorithm>

SecurityPolicy::SecurityPolicy(const boost::shared_ptr<JsonWrapper>& wrapper) : SecurityPolicyBase(wrapper)
{
}

boost::shared_ptr<ExtendedConfiguration> SecurityPolicy::getExtendedConfiguration() const
{
    const boost::shared_ptr<JsonWrapper> wrapper = getSubObject("extendedConfiguration");
    return wrapper ? ExtendedConfiguration::make(wrapper) : boost::shared_ptr<ExtendedConfiguration>();
}

boost::shared_ptr<SecurityPolicy> SecurityPolicy::make()
{
    auto policy = boost::make_shared<SecurityPolicy>();
    policy->setAllowCachedCredentials(true);
    policy->setAllowOfflineLogin(true);
    policy->setAllowAutomaticLogin(false);
    policy->setAllowOpenIn(false);
    policy->setAllowEmail(false);
    policy->setAllowAuditLogging(true);
    policy->setAllowLocationServicesDisabling(true);
    policy->setAllowDeviceEncryption(true);
    policy->setRestrictedSSLSecurityPolicy(false);
    policy->setBackgroundLogoutTime(3);
    policy->setRequiredCheckinTime(0);
    policy->setAllowTwoWaySync(false);
    policy->setAllowServerBrowse(false);
    policy->setAllowURLDocumentExchange(false);
    policy->setAllowPrint(false);
    policy->setAllowWebsockets(false);
    policy->setAllowCreateFolderAction(false);
    policy->setAllowCopyAction(false);
    policy->setAllowMoveAction(false);
    policy->setAllowRenameAction(false);
    policy->setAllowDeleteAction(false);
    policy->setServerPolicy(false);
    return policy;
}

boost::shared_ptr<SecurityPolicy> SecurityPolicy::make(const boost::shared_ptr<JsonWrapper>& wrapper)
{
    auto policy = boost::make_shared<SecurityPolicy>(wrapper);
    policy->setServerPolicy(true);
    return policy;
}

bool SecurityPolicy::isServerPolicy() const
{
    return getBool(SERVER_POLICY);
}

void SecurityPolicy::setServerPolicy(bool serverPolicy)
{
    setBool(SERVER_POLICY, serverPolicy);
}

std::int64_t SecurityPolicy::getBackgroundLogoutTimeMinutes() const
{
    return getBackgroundLogoutTime();
}

std::int64_t SecurityPolicy::getRequiredCheckinTimeMinutes() const
{
    return getRequiredCheckinTime() * 1440;
}

bool SecurityPolicy::operator==(const SecurityPolicy& other) const
{
    return this == &other || toString() == other.toString();
}

bool SecurityPolicy::equals(const boost::shared_ptr<const SecurityPolicy>& other) const
{
    return other && *this == *other;
}

std::ostream& operator<<(std::ostream& out, const SecurityPolicy& policy)
{
    return out << boost::format("Security Policy: %1%") % policy.toString();
}

bool SecurityPolicy::isUserAdmin() const
{
    const boost::shared_ptr<ExtendedConfiguration> configuration = getExtendedConfiguration();
    if (!configuration || !configuration->hasRoles()) {
        return false;
    }
    const std::vector<std::string> roles = configuration->getRoles();
    return std::find(roles.begin(), roles.end(), ADMINISTRATOR_SERVER_ROLE) != roles.end();
}

bool SecurityPolicy::isAllowLibManagementInBrowse() const
{
    const boost::shared_ptr<Server> server = getApp()->getServer();
    if (!server) {
        return false;
    }
    static const auto firstWithAdvancedManagement = boost::make_shared<VersionNumber>(3, 3, 0, 0);
    const boost::shared_ptr<VersionNumber> version = server->getServerVersionNumber();
    if (version && version->isGreaterOrEqualTo(firstWithAdvancedManagement)) {
        return getAllowAdvancedLibManagement();
    }
    return getAllowServerBrowse();
}

boost::shared_ptr<SecurityPolicy> SecurityPolicy::getChannelSecurityPolicy(const boost::shared_ptr<const Node>& node) const
{
    const boost::shared_ptr<ExtendedConfiguration> configuration = getExtendedConfiguration();
    return configuration ? configuration->getChannelSecurityPolicy(node) : boost::shared_ptr<SecurityPolicy>();
}

boost::shared_ptr<const NodePolicy> SecurityPolicy::getNodePolicy(const boost::shared_ptr<const Node>& node) const
{
    if (!node) {
        return boost::shared_ptr<const NodePolicy>();
    }
    const boost::shared_ptr<SecurityPolicy> channel = getChannelSecurityPolicy(node);
    // A missing channel policy allows everything: it can only narrow this one.
    const auto allows = [this, &channel](bool (SecurityPolicyBase::*flag)() const) {
        return (this->*flag)() && (!channel || ((*channel).*flag)());
    };

    auto result = boost::make_shared<SecurityPolicy>();
    result->setAllowEmail(allows(&SecurityPolicyBase::getAllowEmail) && node->isCanEmail());
    result->setAllowOpenIn(allows(&SecurityPolicyBase::getAllowOpenIn) && node->isCanOpenIn());
    result->setAllowPrint(allows(&SecurityPolicyBase::getAllowPrint) && node->isCanPrint());

    result->setAllowLinks(allows(&SecurityPolicyBase::getAllowLinks));
    result->setAllowLinksWithoutLogin(allows(&SecurityPolicyBase::getAllowLinksWithoutLogin));
    result->setAllowLinksWithoutTimeout(allows(&SecurityPolicyBase::getAllowLinksWithoutTimeout));
    result->setAllowLinksWithoutLimit(allows(&SecurityPolicyBase::getAllowLinksWithoutLimit));
    result->setAllowLinksNotifyCreatorOnDownload(allows(&SecurityPolicyBase::getAllowLinksNotifyCreatorOnDownload));

    // Only a node known to be read-only is; an unknown state counts as
    // writable. Copying from a read-only node stays allowed.
    const bool channelTwoWaySync = allows(&SecurityPolicyBase::getAllowTwoWaySync);
    const bool twoWaySync = channelTwoWaySync && node->getWritableRaw().value_or(true);
    result->setAllowTwoWaySync(twoWaySync);
    result->setAllowCopyAction(channelTwoWaySync && allows(&SecurityPolicyBase::getAllowCopyAction));
    result->setAllowCreateFolderAction(twoWaySync && allows(&SecurityPolicyBase::getAllowCreateFolderAction));
    result->setAllowDeleteAction(twoWaySync && allows(&SecurityPolicyBase::getAllowDeleteAction));
    result->setAllowMoveAction(twoWaySync && allows(&SecurityPolicyBase::getAllowMoveAction));
    result->setAllowRenameAction(twoWaySync && allows(&SecurityPolicyBase::getAllowRenameAction));

    result->setAllowURLDocumentExchange(allows(&SecurityPolicyBase::getAllowURLDocumentExchange));
    return result;
}
