#pragma once
// HttpResponseIOS: the response the Linux client builds when an exchange
// ends. nsresponse is the final HTTP head as libcurl delivered it (status
// and header lines in arrival order); the heads of 1xx blocks and of
// followed redirects are not part of it.

#include "Halvik/Platform/Http/HttpResponse.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Halvik {

using HttpHeaderLines = std::vector<std::pair<std::string, std::string>>;

struct HttpURLResponse {
    long statusCode = 0;
    HttpHeaderLines headers;
};

// Gathers the header lines of the last head of a transfer from the raw
// lines libcurl hands over one by one: a status line starts a new head, so
// only the final one remains. Lines without a colon are dropped; names and
// values are kept as sent, values without surrounding blanks.
class HttpHeaderCollector {
public:
    void addLine(std::string_view line);
    const HttpHeaderLines& lines() const { return lines_; }

private:
    HttpHeaderLines lines_;
};

class HttpResponseIOS : public HttpResponse {
public:
    HttpResponseIOS(HttpRequestPtr request, std::optional<HttpURLResponse> nsresponse)
        : HttpResponse(std::move(request)), nsresponse_(std::move(nsresponse))
    {
    }

    const std::optional<HttpURLResponse>& nsresponse() const { return nsresponse_; }

    // Names in lower case. Lines of exactly the same name are one value,
    // joined with "," in arrival order; a later name that differs from an
    // earlier one only in case replaces it.
    HttpHeaderMap parseHeaders() const override;

private:
    const std::optional<HttpURLResponse> nsresponse_;
};

} // namespace Halvik
