#pragma once
// Runs a task on that many threads, released together, and returns once
// every one has ended: for the tests of what many callers do at one time.

#include <functional>
#include <latch>
#include <thread>
#include <vector>

namespace VelmorTest {

inline void runAtOnce(int threads, const std::function<void()>& task)
{
    std::latch ready(threads);
    std::vector<std::thread> callers;
    for (int i = 0; i < threads; ++i)
        callers.emplace_back([&] {
            ready.arrive_and_wait();
            task();
        });
    for (auto& caller : callers)
        caller.join();
}

} // namespace VelmorTest
