// The server's ISO-8601 timestamps (Time::timeFrom8601String).
#include "Ostrum/Time.h"
#include "TestSupport/Fuzz/FuzzTarget.h"

#include <chrono>

std::vector<std::string> velmorFuzzSeeds()
{
    std::vector<std::string> seeds;
    for (const std::int64_t ms : {0LL, 1234567890123LL, -86400000LL, 253402300799999LL}) {
        const Time::UTCTimePoint t{std::chrono::milliseconds(ms)};
        const std::string base = Time::toString(t, "%Y-%m-%dT%H:%M:%S");
        for (const char* zone : {".123Z", ".5UTC", ".000GMT", ".999+0000", ".0-0000", ".1+0100"}) {
            seeds.push_back(base + zone);
        }
        seeds.push_back(Time::toString(t, "%Y-%m-%d %H:%M:%S") + ".42Z");
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (const auto t = Time::timeFrom8601String(VelmorFuzz::text(data, size))) {
        Time::millisecondsSinceEpoch(*t);
    }
    return 0;
}
