#include "Ostrum/Debug/ConsoleChannel.h"

#include "Ostrum/Debug/LogFileManager.h"

namespace Zyr {

ConsoleChannel::ConsoleChannel(std::string name) : Channel(std::move(name)) {}

void ConsoleChannel::ShowMessage(const std::string& message, EMessageLevel level) const
{
    messageOutput(formatMessage(GetName(), message, level));
}

void ConsoleChannel::messageOutput(const std::string& line) const
{
    if (auto manager = LogFileManager::get()) {
        manager->log(line);
    }
}

} // namespace Zyr
