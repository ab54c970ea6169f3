#pragma once
// For the multipart tests: a reader of the bodies the formatter writes.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace VelmorTest {

struct MultipartPart {
    std::map<std::string, std::string> headers;
    std::string content;
};

// The parts of a body with the boundary "frontier"; a body that does not
// end with the closing delimiter fails the test.
inline std::vector<MultipartPart> readMultipart(const std::string& body)
{
    const std::string delimiter = "--frontier\r\n";
    const std::string closing = "--frontier--\r\n";
    std::vector<MultipartPart> parts;
    std::size_t at = 0;
    while (body.compare(at, delimiter.size(), delimiter) == 0) {
        at += delimiter.size();
        MultipartPart part;
        const std::size_t headersEnd = body.find("\r\n\r\n", at);
        EXPECT_NE(headersEnd, std::string::npos);
        if (headersEnd == std::string::npos)
            return parts;
        while (at < headersEnd) {
            const std::size_t lineEnd = body.find("\r\n", at);
            const std::string line = body.substr(at, lineEnd - at);
            const std::size_t colon = line.find(": ");
            part.headers[line.substr(0, colon)] = line.substr(colon + 2);
            at = lineEnd + 2;
        }
        at = headersEnd + 4;
        const std::size_t contentEnd = body.find("\r\n--frontier", at);
        EXPECT_NE(contentEnd, std::string::npos);
        if (contentEnd == std::string::npos)
            return parts;
        part.content = body.substr(at, contentEnd - at);
        parts.push_back(part);
        at = contentEnd + 2;
    }
    EXPECT_EQ(body.substr(at), closing);
    return parts;
}

} // namespace VelmorTest
