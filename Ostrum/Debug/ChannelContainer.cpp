#include "Ostrum/Debug/ChannelContainer.h"

#include "Ostrum/ConcurrentHashMap.h"
#include "Ostrum/Debug/Channel.h"

#include <boost/make_shared.hpp>

namespace Zyr {

ChannelContainer::ChannelContainer()
    : channels_(std::make_unique<ConcurrentHashMap<std::string, boost::shared_ptr<Channel>>>())
{
}

ChannelContainer::~ChannelContainer() = default;

const boost::shared_ptr<ChannelContainer>& ChannelContainer::instance()
{
    // Never destroyed: log statements may run while static objects go away.
    static const auto* registry
        = new boost::shared_ptr<ChannelContainer>(boost::make_shared<ChannelContainer>());
    return *registry;
}

boost::shared_ptr<Channel> ChannelContainer::GetChannel(const std::string& name)
{
    return (*instance())[name];
}

boost::shared_ptr<Channel> ChannelContainer::operator[](const std::string& name)
{
    if (auto channel = channels_->getPtr(name)) {
        return channel;
    }
    return channels_->putIfAbsent(name, [&name] { return Channel::construct(name); });
}

void ChannelContainer::setLogLevelOfAll(int level)
{
    for (const auto& name : channels_->getKeys()) {
        if (auto channel = channels_->getPtr(name)) {
            channel->SetThreshold(static_cast<Channel::EMessageLevel>(level));
        }
    }
}

} // namespace Zyr
