/*
 * Derives headers, ETag, text and JSON from the stored parts of a response on demand.
 */
#include "Halvik/Platform/Http/HttpResponse.h"

namespace Halvik {

const HttpHeaderMap& HttpResponse::Headers() const
{
    if (!headers_) {
        headers_ = parseHeaders();
    }
    return *headers_;
}

std::optional<std::string> HttpResponse::Etag() const
{
    const auto& headers = Headers();
    // The map compares names exactly, so only a lower-case "etag" key is found; one stored as
    // "ETag" is not.
    auto found = headers.find("etag");
    if (found == headers.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<std::string> HttpResponse::ContentAsString() const
{
    if (!content_) {
        return std::nullopt;
    }
    return content_->toString();
}

std::optional<JsonObject> HttpResponse::getJson() const
{
    // The JSON service belongs to AbstractHttpRequest, not to the HttpRequest interface, hence the
    // cast; a null request also ends here.
    auto request = std::dynamic_pointer_cast<AbstractHttpRequest>(request_);
    if (!request || !request->jsonService()) {
        return std::nullopt;
    }
    if (contentPath_) {
        return request->jsonService()->parseObjectFromFile(*contentPath_);
    }
    if (content_) {
        return request->jsonService()->parse(*content_);
    }
    return std::nullopt;
}

} // namespace Halvik
