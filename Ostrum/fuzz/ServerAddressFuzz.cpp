// ServerAddress::make on the typed or configured server text, and makeURL
// of a request path on it. The input is "<address>\n<path>".
#include "Ostrum/ServerAddress.h"
#include "TestSupport/Fuzz/FuzzTarget.h"

std::vector<std::string> velmorFuzzSeeds()
{
    std::vector<std::string> seeds;
    for (const char* text : {"https://docs.example.com", "user:pw@docs.example.com:8443/velmor",
                             "http://127.0.0.1:1/a/b/", "docs.example.com/x%2Fy"}) {
        const ServerAddressPtr address = ServerAddress::make(text);
        const std::string written = address ? address->toString() : text;
        for (const char* path : {"/api/v1/login", "device/sync?since=12&page=3", "../%2E%2E/etc", "//evil/x"}) {
            seeds.push_back(written + "\n" + path);
        }
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input = VelmorFuzz::text(data, size);
    const std::size_t split = input.find('\n');
    const ServerAddressPtr address = ServerAddress::make(input.substr(0, split));
    if (address) {
        address->getHostName();
        address->getPortNumber();
        address->getCookiePath();
        address->toString();
        address->makeURL(split == std::string::npos ? std::string() : input.substr(split + 1));
    }
    return 0;
}
