#include "Ostrum/Debug/Channel.h"

#include "Ostrum/Debug/ConsoleChannel.h"
#include "Ostrum/PosixTime.h"

#include <boost/make_shared.hpp>

#include <unistd.h>

namespace Zyr {

const char* const levels[5] = {"TRACE", "DEBUG", "WARN ", "ERROR", "FATAL"};

std::uint32_t currentThreadNumber()
{
    return static_cast<std::uint32_t>(::gettid());
}

Channel::Channel(std::string name) : threshold_(WARN), name_(std::move(name)) {}

Channel::~Channel() = default;

boost::shared_ptr<Channel> Channel::construct(const std::string& name)
{
    return boost::make_shared<ConsoleChannel>(name);
}

std::string Channel::GetName() const
{
    return name_;
}

void Channel::Message(EMessageLevel level, const std::string& message) const
{
    if (level < GetThreshold()) {
        return;
    }
    ShowMessage(message, level);
}

std::string Channel::formatMessage(const std::string& name, const std::string& message,
                                   EMessageLevel level) const
{
    return formatMessage(name, message, level, currentThreadNumber());
}

std::string Channel::formatMessage(const std::string& name, const std::string& message,
                                   EMessageLevel level, std::uint32_t threadNumber)
{
    if (static_cast<std::uint32_t>(level) >= 5) {
        return "LEVEL NOT RECOGNIZED";
    }
    return fmt::format("{} {} [T{:<5}] [{}] {}", Time::localNowAsISO8601(), levels[level],
                       threadNumber, name, message);
}

} // namespace Zyr
