#include "Ostrum/Debug/Break.h"

#include <csignal>
#include <fstream>
#include <string>

namespace Zyr {

bool detail::IsDebugging()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0) {
            return std::stol(line.substr(10)) != 0;
        }
    }
    return false;
}

bool IsDebugging()
{
    static const bool debugging = detail::IsDebugging();
    return debugging;
}

void _DebugBreak()
{
    if (IsDebugging()) {
        std::raise(SIGTRAP);
    }
}

} // namespace Zyr
