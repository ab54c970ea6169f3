// The HTTP client's reading of a server's header block: the raw lines go
// through the header collector as libcurl hands them over, one line at a
// time, then into the response's header map. Nothing may escape, and every
// stored name must be lower case.
#include "Halvik/iOS/PlatformIOS/HttpResponseIOS.h"
#include "TestSupport/Fuzz/FuzzTarget.h"

#include <cstdlib>
#include <string_view>

std::vector<std::string> velmorFuzzSeeds()
{
    return {
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nETag: \"v7\"\r\nX-Trace: a\r\nX-Trace: b\r\nEtag: \"v8\"\r\n\r\n",
        "HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\nHTTP/1.1 302 Found\r\nLocation: https://h/x\r\n\r\n"
        "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nCONTENT-TYPE: text/plain\r\n\r\n",
        "HTTP/1.1 200 OK\r\nX-Empty:\r\n: no name\r\nno colon\r\n\tfolded\r\nSet-Cookie: a=1\r\nset-cookie: b=2\r\n\r\n",
        "HTTP/2 404\r\nx-a: 1\r\nX-A: 2\r\nx-a: 3\r\n\r\n",
    };
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string block = VelmorFuzz::text(data, size);
    Halvik::HttpHeaderCollector collector;
    std::string_view rest = block;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const auto length = end == std::string_view::npos ? rest.size() : end + 1;
        collector.addLine(rest.substr(0, length));
        rest.remove_prefix(length);
    }
    Halvik::HttpResponseIOS response(nullptr, Halvik::HttpURLResponse{200, collector.lines()});
    for (const auto& [name, value] : response.parseHeaders()) {
        for (char c : name) {
            if (c >= 'A' && c <= 'Z') {
                std::abort();
            }
        }
    }
    return 0;
}
