/*
 * Gives HTTP status codes symbolic names and converts between those names and plain integers.
 * Going from a name to its integer is a cast that cannot fail, while the way back is a lookup that
 * may come up empty, so callers need a branch for numbers without a name.
 */
#pragma once
// HTTPStatusCode: names for the status codes callers may want to compare
// against. Responses and errors keep plain integers.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace Halvik {

// The underlying type is the same std::int64_t that responses and errors store, so comparing never
// narrows a value. The values have gaps (208 is followed by 226, 305 by 307), so counting from one
// to the next does not work. A cast from an integer compiles for any number and may give a value
// without a name. continue_ ends in an underscore because continue is a keyword.
enum class HTTPStatusCode : std::int64_t {
    continue_ = 100, switchingProtocols = 101, processing = 102, checkpoint = 103,
    ok = 200, created = 201, accepted = 202, nonAuthoritativeInformation = 203, noContent = 204,
    resetContent = 205, partialContent = 206, multiStatus = 207, alreadyReported = 208, imUsed = 226,
    multipleChoices = 300, movedPermanently = 301, found = 302, seeOther = 303, notModified = 304,
    useProxy = 305, temporaryRedirect = 307, permanentRedirect = 308,
    badRequest = 400, unauthorized = 401, paymentRequired = 402, forbidden = 403, notFound = 404,
    methodNotAllowed = 405, notAcceptable = 406, proxyAuthenticationRequired = 407, requestTimeout = 408,
    conflict = 409, gone = 410, lengthRequired = 411, preconditionFailed = 412, payloadTooLarge = 413,
    uriTooLong = 414, unsupportedMediaType = 415, rangeNotSatisfiable = 416, expectationFailed = 417,
    imATeapot = 418, misdirectedRequest = 421, unprocessableEntity = 422, locked = 423,
    failedDependency = 424, upgradeRequired = 426, preconditionRequired = 428, tooManyRequests = 429,
    requestHeaderFieldsTooLarge = 431, iisLoginTimeout = 440, nginxNoResponse = 444, iisRetryWith = 449,
    blockedByWindowsParentalControls = 450, unavailableForLegalReasons = 451,
    nginxSSLCertificateError = 495, nginxSSLCertificateRequired = 496, nginxHTTPToHTTPS = 497,
    tokenExpired = 498, nginxClientClosedRequest = 499,
    internalServerError = 500, notImplemented = 501, badGateway = 502, serviceUnavailable = 503,
    gatewayTimeout = 504, httpVersionNotSupported = 505, variantAlsoNegotiates = 506,
    insufficientStorage = 507, loopDetected = 508, bandwidthLimitExceeded = 509, notExtended = 510,
    networkAuthenticationRequired = 511, siteIsFrozen = 530,
};

// Every named code with its name, in declaration order.
const std::vector<std::pair<HTTPStatusCode, std::string_view>>& httpStatusCodes();
// The named code for the integer; absent for one not in the list.
std::optional<HTTPStatusCode> httpStatusCode(std::int64_t rawValue);
// A scoped enum does not turn into an integer by itself; rawValue(HTTPStatusCode::notFound) gives
// the 404 to compare with a StatusCode().
inline std::int64_t rawValue(HTTPStatusCode code) { return static_cast<std::int64_t>(code); }

} // namespace Halvik
