/*
 * Keeps one process-wide atomic flag; relaxed order is enough because it publishes no other data.
 */
#include "Halvik/Platform/RunningInUnitTests.h"

#include <atomic>

namespace Halvik {

namespace {
std::atomic<bool> flag{false};
} // namespace

bool runningInUnitTests()
{
    return flag.load(std::memory_order_relaxed);
}

void setRunningInUnitTests(bool running)
{
    flag.store(running, std::memory_order_relaxed);
}

} // namespace Halvik
