#pragma once
// Main-loop helpers for tests. The test main binds Halvik::MainRunLoop to
// the initial thread, where every test body runs; these helpers turn that
// loop while they wait, so tasks posted to the main queue and delayed work
// run meanwhile. Called off the main thread they only wait.

#include "Halvik/Async/WorkQueue.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace VelmorTest {

// Turns the main loop until the condition holds or the time-out passes;
// returns whether it held.
bool pumpMainLoopUntil(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Waits until none of the queues has a task queued or running.
bool drainQueues(const std::vector<std::shared_ptr<Halvik::WorkQueue>>& queues,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));

// drainQueues over the main queue and the named worker queues (Background,
// Sequential, MainWorkerQueue, IndexUpdateQueue).
bool drainNamedQueues(std::chrono::milliseconds timeout = std::chrono::seconds(30));

} // namespace VelmorTest
