// Zyr::URI: parsing, the derived texts, and resolving one reference against
// another. The input is "<base>\n<reference>"; without a line break the
// whole input is the base.
#include "Ostrum/URI.h"
#include "TestSupport/Fuzz/FuzzTarget.h"

std::vector<std::string> velmorFuzzSeeds()
{
    Zyr::URI full("https://user:secret@Docs.Example.com:8443/a/b%20c/./d/../e?x=1&y=%41#frag%2Fment");
    std::vector<std::string> seeds{full.toString() + "\n../f/g?z=2#h", full.getPathAndQuery() + "\n//other/path"};
    for (const char* reference : {"?q", "#f", "/abs/./x/..", "g;x=1/../y", "../../../../z", "mailto:someone@example.com"}) {
        seeds.push_back(full.toString() + "\n" + reference);
    }
    std::string encoded;
    Zyr::URI::encode("a b/c?d#e%f", Zyr::URI::RESERVED_PATH, encoded);
    seeds.push_back("http://[::1]:80/" + encoded + "\nhttps://h/");
    seeds.push_back("file:///tmp/x\n" + Zyr::URI::maskUserInfo("user:pw@host:1/p"));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input = VelmorFuzz::text(data, size);
    const std::size_t split = input.find('\n');
    const std::string base = input.substr(0, split);
    Zyr::URI::maskUserInfo(input);
    try {
        std::string decoded;
        Zyr::URI::decode(input, decoded);
    } catch (const Zyr::URISyntaxException&) {
    }
    try {
        Zyr::URI uri(base);
        uri.toString();
        uri.getAuthority();
        uri.getPort();
        uri.getPathAndQuery();
        uri.getQueryParameters();
        std::vector<std::string> segments;
        Zyr::URI::getPathSegments(uri.getPath(), segments);
        if (split != std::string::npos) {
            uri.resolve(input.substr(split + 1));
            uri.toString();
        }
    } catch (const Zyr::URISyntaxException&) {
    }
    return 0;
}
