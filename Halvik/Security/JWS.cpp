/*
 * Writes and reads signed JSON packages. Writing takes each object through JSON text and UTF-8
 * bytes to Base64, then signs the two joined segments; the first step that fails makes the whole
 * result absent. Reading splits the package at its dots and decodes the pieces in order, and
 * reports a bad package by throwing.
 */
#include "Halvik/Security/JWS.h"

#include "Halvik/Platform/Platform.h"
#include "Halvik/Util/StringExtensions.h"

#include <vector>

namespace Halvik {
namespace {

std::string segmentOf(const Bytes& bytes)
{
    // Whitespace around the Base64 would become part of the signed text, so it is trimmed before
    // the segment is used.
    return StringExtensions::trim(bytes.toBase64WithoutLinebreaks());
}

std::optional<std::string> jsonSegment(JsonService& json, const JsonObject& object)
{
    const auto text = json.stringify(object);
    if (!text) {
        return std::nullopt;
    }
    return segmentOf(*Platform::Factory().bytesFactory()->fromUTF8String(*text));
}

// Every piece between dots, empty ones included.
std::vector<std::string> splitAtDots(const std::string& text)
{
    // Starting with one empty piece keeps back() valid and makes the count the number of dots plus
    // one: "a..b" gives "a", "" and "b", and an empty text gives one empty piece.
    std::vector<std::string> pieces(1);
    for (const char c : text) {
        if (c == '.') {
            pieces.emplace_back();
        } else {
            pieces.back() += c;
        }
    }
    return pieces;
}

std::optional<JsonObject> decodeObject(JsonService& json, const std::string& segment)
{
    return json.parse(*Platform::Factory().bytesFactory()->fromBase64(segment));
}

} // namespace

JWSComponents::JWSComponents(JsonObject header, JsonObject payload, BytesPtr signature)
    : header(std::move(header))
    , payload(std::move(payload))
    , signature(std::move(signature))
{
}

JWS::JWS(JsonServicePtr json)
    : json(std::move(json))
{
}

std::optional<std::string> JWS::makeJWTToken(Hmac256Provider& provider, const JsonObject& payload)
{
    const JsonObject header{{"typ", "JWT"}, {"alg", "HS256"}};
    return makeJWSPackage(provider, header, payload);
}

std::optional<std::string> JWS::makeJWSPackage(Hmac256Provider& provider, const JsonObject& header,
                                               const JsonObject& payload)
{
    const auto headerSegment = jsonSegment(*json, header);
    if (!headerSegment) {
        return std::nullopt;
    }
    const auto payloadSegment = jsonSegment(*json, payload);
    if (!payloadSegment) {
        return std::nullopt;
    }
    // The HMAC covers this exact text. A verifier has to rebuild it from the segments as received,
    // since writing the parsed objects again may order or space the JSON differently.
    const std::string signingInput = *headerSegment + "." + *payloadSegment;
    const auto signature = provider.hmac256(signingInput);
    // Both an absent result and a present but null pointer count as no signature, which keeps the
    // double dereference below valid.
    if (!signature || !*signature) {
        return std::nullopt;
    }
    return signingInput + "." + segmentOf(**signature);
}

JWSComponents JWS::parseJWSPackage(const std::string& package)
{
    const auto pieces = splitAtDots(package);
    // Base64 contains no dot, so the count is reliable: "a.b" gives 2 pieces and "a.b.c." gives 4,
    // both refused, while "a.b." passes with an empty third piece.
    if (pieces.size() != 3) {
        throw JWSParseError("JWS package did not contain 3 segments");
    }
    auto header = decodeObject(*json, pieces[0]);
    if (!header) {
        throw JWSParseError("Could not parse JWS header");
    }
    auto payload = decodeObject(*json, pieces[1]);
    if (!payload) {
        throw JWSParseError("Could not parse JWS payload");
    }
    return JWSComponents(std::move(*header), std::move(*payload),
                         Platform::Factory().bytesFactory()->fromBase64(pieces[2]));
}

} // namespace Halvik
