// VersionNumber::read, of the server's and archived version texts.
#include "Ostrum/VersionNumber.h"
#include "TestSupport/Fuzz/FuzzTarget.h"

#include <fmt/format.h>

std::vector<std::string> velmorFuzzSeeds()
{
    std::vector<std::string> seeds;
    for (const VersionNumber& v : {VersionNumber(7, 2, 0, 1), VersionNumber(-1, 0, 2147483647, 3)}) {
        seeds.push_back(fmt::format("{0}.{1}.{2}.{3}", v.getMajor(), v.getMinor(), v.getRevision(), v.getBuild()));
    }
    seeds.push_back("10.4");
    seeds.push_back("1.2.3.4.5.6");
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const VersionNumberPtr version = VersionNumber::read(VelmorFuzz::text(data, size));
    if (version) {
        version->isLessThan(VersionNumber::read("7.2.0.1"));
    }
    return 0;
}
