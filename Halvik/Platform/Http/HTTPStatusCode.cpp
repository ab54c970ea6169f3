#include "Halvik/Platform/Http/HTTPStatusCode.h"

namespace Halvik {

const std::vector<std::pair<HTTPStatusCode, std::string_view>>& httpStatusCodes()
{
    static const std::vector<std::pair<HTTPStatusCode, std::string_view>> codes{
        {HTTPStatusCode::continue_, "continue"},
        {HTTPStatusCode::switchingProtocols, "switchingProtocols"},
        {HTTPStatusCode::processing, "processing"},
        {HTTPStatusCode::checkpoint, "checkpoint"},
        {HTTPStatusCode::ok, "ok"},
        {HTTPStatusCode::created, "created"},
        {HTTPStatusCode::accepted, "accepted"},
        {HTTPStatusCode::nonAuthoritativeInformation, "nonAuthoritativeInformation"},
        {HTTPStatusCode::noContent, "noContent"},
        {HTTPStatusCode::resetContent, "resetContent"},
        {HTTPStatusCode::partialContent, "partialContent"},
        {HTTPStatusCode::multiStatus, "multiStatus"},
        {HTTPStatusCode::alreadyReported, "alreadyReported"},
        {HTTPStatusCode::imUsed, "imUsed"},
        {HTTPStatusCode::multipleChoices, "multipleChoices"},
        {HTTPStatusCode::movedPermanently, "movedPermanently"},
        {HTTPStatusCode::found, "found"},
        {HTTPStatusCode::seeOther, "seeOther"},
        {HTTPStatusCode::notModified, "notModified"},
        {HTTPStatusCode::useProxy, "useProxy"},
        {HTTPStatusCode::temporaryRedirect, "temporaryRedirect"},
        {HTTPStatusCode::permanentRedirect, "permanentRedirect"},
        {HTTPStatusCode::badRequest, "badRequest"},
        {HTTPStatusCode::unauthorized, "unauthorized"},
        {HTTPStatusCode::paymentRequired, "paymentRequired"},
        {HTTPStatusCode::forbidden, "forbidden"},
        {HTTPStatusCode::notFound, "notFound"},
        {HTTPStatusCode::methodNotAllowed, "methodNotAllowed"},
        {HTTPStatusCode::notAcceptable, "notAcceptable"},
        {HTTPStatusCode::proxyAuthenticationRequired, "proxyAuthenticationRequired"},
        {HTTPStatusCode::requestTimeout, "requestTimeout"},
        {HTTPStatusCode::conflict, "conflict"},
        {HTTPStatusCode::gone, "gone"},
        {HTTPStatusCode::lengthRequired, "lengthRequired"},
        {HTTPStatusCode::preconditionFailed, "preconditionFailed"},
        {HTTPStatusCode::payloadTooLarge, "payloadTooLarge"},
        {HTTPStatusCode::uriTooLong, "uriTooLong"},
        {HTTPStatusCode::unsupportedMediaType, "unsupportedMediaType"},
        {HTTPStatusCode::rangeNotSatisfiable, "rangeNotSatisfiable"},
        {HTTPStatusCode::expectationFailed, "expectationFailed"},
        {HTTPStatusCode::imATeapot, "imATeapot"},
        {HTTPStatusCode::misdirectedRequest, "misdirectedRequest"},
        {HTTPStatusCode::unprocessableEntity, "unprocessableEntity"},
        {HTTPStatusCode::locked, "locked"},
        {HTTPStatusCode::failedDependency, "failedDependency"},
        {HTTPStatusCode::upgradeRequired, "upgradeRequired"},
        {HTTPStatusCode::preconditionRequired, "preconditionRequired"},
        {HTTPStatusCode::tooManyRequests, "tooManyRequests"},
        {HTTPStatusCode::requestHeaderFieldsTooLarge, "requestHeaderFieldsTooLarge"},
        {HTTPStatusCode::iisLoginTimeout, "iisLoginTimeout"},
        {HTTPStatusCode::nginxNoResponse, "nginxNoResponse"},
        {HTTPStatusCode::iisRetryWith, "iisRetryWith"},
        {HTTPStatusCode::blockedByWindowsParentalControls, "blockedByWindowsParentalControls"},
        {HTTPStatusCode::unavailableForLegalReasons, "unavailableForLegalReasons"},
        {HTTPStatusCode::nginxSSLCertificateError, "nginxSSLCertificateError"},
        {HTTPStatusCode::nginxSSLCertificateRequired, "nginxSSLCertificateRequired"},
        {HTTPStatusCode::nginxHTTPToHTTPS, "nginxHTTPToHTTPS"},
        {HTTPStatusCode::tokenExpired, "tokenExpired"},
        {HTTPStatusCode::nginxClientClosedRequest, "nginxClientClosedRequest"},
        {HTTPStatusCode::internalServerError, "internalServerError"},
        {HTTPStatusCode::notImplemented, "notImplemented"},
        {HTTPStatusCode::badGateway, "badGateway"},
        {HTTPStatusCode::serviceUnavailable, "serviceUnavailable"},
        {HTTPStatusCode::gatewayTimeout, "gatewayTimeout"},
        {HTTPStatusCode::httpVersionNotSupported, "httpVersionNotSupported"},
        {HTTPStatusCode::variantAlsoNegotiates, "variantAlsoNegotiates"},
        {HTTPStatusCode::insufficientStorage, "insufficientStorage"},
        {HTTPStatusCode::loopDetected, "loopDetected"},
        {HTTPStatusCode::bandwidthLimitExceeded, "bandwidthLimitExceeded"},
        {HTTPStatusCode::notExtended, "notExtended"},
        {HTTPStatusCode::networkAuthenticationRequired, "networkAuthenticationRequired"},
        {HTTPStatusCode::siteIsFrozen, "siteIsFrozen"},
    };
    return codes;
}

std::optional<HTTPStatusCode> httpStatusCode(std::int64_t rawValue)
{
    for (const auto& [code, name] : httpStatusCodes()) {
        if (static_cast<std::int64_t>(code) == rawValue) {
            return code;
        }
    }
    return std::nullopt;
}

} // namespace Halvik
