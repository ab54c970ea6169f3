#include "Keldar/ServerModelImpl/SecurityPolicy.h"

#include "Keldar/ExtendedConfiguration.h"

SecurityPolicy::SecurityPolicy(const boost::shared_ptr<JsonWrapper>& wrapper) : SecurityPolicyBase(wrapper)
{
}

boost::shared_ptr<ExtendedConfiguration> SecurityPolicy::getExtendedConfiguration() const
{
    const boost::shared_ptr<JsonWrapper> wrapper = getSubObject("extendedConfiguration");
    return wrapper ? ExtendedConfiguration::make(wrapper) : boost::shared_ptr<ExtendedConfiguration>();
}
