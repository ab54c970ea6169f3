/*
 * Measures a span between two readings of the steady clock, kept in nanoseconds and handed out as
 * seconds in a double. The stored optional, once set, freezes the result.
 */
#include "Ostrum/Stopwatch.h"

#include <utility>

namespace {
std::chrono::time_point<Stopwatch::Clock, std::chrono::nanoseconds> now()
{
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(Stopwatch::Clock::now());
}
} // namespace

Stopwatch::Stopwatch() : Stopwatch(std::string(), defaultThreshold) {}

Stopwatch::Stopwatch(std::string name, Duration threshold)
    : start_(now()), name_(std::move(name)), threshold_(threshold)
{
}

Stopwatch::~Stopwatch()
{
    if (!name_.empty() && running_) {
        Stop();
    }
}

Stopwatch::Duration Stopwatch::Elapsed() const
{
    if (elapsed_) {
        return *elapsed_;
    }
    // For example 12,345,678 ns gives 0.012345678 s, which the operator below scales by 1000 and
    // prints as 12.3457ms.
    return Duration((now() - start_).count() / 1e9);
}

void Stopwatch::Stop()
{
    if (running_) {
        elapsed_ = Elapsed();
        running_ = false;
    }
}

std::ostream& operator<<(std::ostream& out, const Stopwatch& stopwatch)
{
    return out << stopwatch.Elapsed().count() * 1000 << "ms";
}
