#pragma once
// JWS: compact JSON web signature packages signed with HMAC-SHA-256
// ("HS256"), and JSON web tokens made from a claims object. A package is
// three segments joined by ".": the standard Base64 (with "+", "/" and "="
// padding, not the URL-safe alphabet) of the header's and the payload's
// JSON text exactly as the JSON service writes it, and of the HMAC of
// "segment1.segment2". The key stays inside the caller's Hmac256Provider.
//
// parseJWSPackage takes a package apart without checking its signature:
// verifying is the caller's (recompute segment 3 with its own provider and
// compare). No mutable state: any thread, with a provider of its own.

#include "Halvik/Platform/Json/JsonService.h"
#include "Halvik/Platform/Json/JsonTypes.h"
#include "Halvik/Security/Hmac256Provider.h"
#include "Halvik/Util/BaseError.h"

#include <optional>
#include <string>

namespace Halvik {

class JWSParseError : public BaseError {
public:
    using BaseError::BaseError;
};

class JWSComponents {
public:
    JWSComponents(JsonObject header, JsonObject payload, BytesPtr signature);

    JsonObject header;
    JsonObject payload;
    BytesPtr signature;
};

class JWS {
public:
    explicit JWS(JsonServicePtr json);

    // makeJWSPackage with the header {"typ": "JWT", "alg": "HS256"}.
    std::optional<std::string> makeJWTToken(Hmac256Provider& provider, const JsonObject& payload);
    // Absent when a segment cannot be written or the provider has no key.
    std::optional<std::string> makeJWSPackage(Hmac256Provider& provider, const JsonObject& header,
                                              const JsonObject& payload);
    // Throws JWSParseError: "JWS package did not contain 3 segments", "Could
    // not parse JWS header", "Could not parse JWS payload", checked in that
    // order. A third segment that is not Base64 gives no signature bytes.
    JWSComponents parseJWSPackage(const std::string& package);

    const JsonServicePtr json;
};

} // namespace Halvik
