#pragma once
// RequestPath: request paths filled from templates such as
// "/device/file/{id}". Each argument becomes exactly one path segment: it is
// percent-encoded (RFC 3986, everything but the unreserved characters), so it
// cannot add segments, a query or a fragment; a segment that is exactly "."
// or ".." is written "%2E" or "%2E%2E", because URL normalisation (libcurl's
// among others) would otherwise collapse it and reach another endpoint.
// Plain functions of their arguments; any thread may call them.

#include <string>

class RequestPath {
public:
    static std::string encodeSegment(const std::string& text);

    // The template with every occurrence of the placeholder (braces
    // included) replaced by the encoded value. The encoded text holds no
    // braces, so a later placeholder is never found inside it.
    static std::string fill(const std::string& pathTemplate, const std::string& placeholder,
                            const std::string& value);
};
