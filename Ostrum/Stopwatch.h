#pragma once
// Stopwatch: elapsed time on the monotonic clock, from construction to the
// first Stop() (or to now while it runs). A named stopwatch stops itself when
// it goes away, so a function can time itself with one local object. The
// threshold is kept with the stopwatch for whoever reports it. Printed (and
// formatted with "{}") as milliseconds: "12.3457ms".
//
// Not synchronised: one thread uses a stopwatch at a time.

#include <boost/optional.hpp>
#include <fmt/ostream.h>

#include <chrono>
#include <ostream>
#include <string>

class Stopwatch {
public:
    using Duration = std::chrono::duration<double>; // seconds
    using Clock = std::chrono::steady_clock;

    static constexpr Duration defaultThreshold{0.2};

    Stopwatch();
    Stopwatch(std::string name, Duration threshold);
    virtual ~Stopwatch();

    // The stored time once stopped, else the time since the start.
    Duration Elapsed() const;
    // Only the first call stores the elapsed time.
    void Stop();

    const std::string& Name() const { return name_; }
    Duration Threshold() const { return threshold_; }

private:
    std::chrono::time_point<Clock, std::chrono::nanoseconds> start_;
    boost::optional<Duration> elapsed_;
    std::string name_;
    Duration threshold_;
    bool running_ = true;
};

std::ostream& operator<<(std::ostream& out, const Stopwatch& stopwatch);

template <>
struct fmt::formatter<Stopwatch> : fmt::ostream_formatter {};
