#pragma once
// Zyr::ConsoleChannel: the channel kind the registry makes. It hands each
// shown line to the process log-file manager, and drops it silently once the
// log system has been shut down.

#include "Ostrum/Debug/Channel.h"

namespace Zyr {

class ConsoleChannel : public Channel {
public:
    explicit ConsoleChannel(std::string name);

protected:
    void ShowMessage(const std::string& message, EMessageLevel level) const override;
    virtual void messageOutput(const std::string& line) const;
};

} // namespace Zyr
