#pragma once
// Http: the utility library's HTTP client interface. A caller asks for a
// request (makeRequest), configures it, starts it and gets a promise that is
// fulfilled with the response for a status from 200 to 399 and rejected with
// an HttpError otherwise. The default timeouts are read by the client when a
// request starts; the connect timeout is stored only.

#include "Halvik/Async/Promise.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Halvik {

class HttpRequest;
class HttpResponse;

enum class HttpMethod { GET = 0, POST = 1 };

using HttpRequestPtr = std::shared_ptr<HttpRequest>;
using HttpResponsePtr = std::shared_ptr<HttpResponse>;
using HttpResponsePromise = Promise<HttpResponsePtr>;
using HttpResponsePromisePtr = PromisePtr<HttpResponsePtr>;

class Http {
public:
    virtual ~Http() = default;

    // A new, unsent request bound to this client.
    virtual HttpRequestPtr makeRequest(HttpMethod method, const std::string& url) = 0;
    // Sends the request; the promise is returned at once.
    virtual HttpResponsePromisePtr start(const HttpRequestPtr& request) = 0;

    virtual std::int32_t DefaultConnectTimeoutMillis() const = 0;
    virtual void setDefaultConnectTimeoutMillis(std::int32_t value) = 0;
    virtual std::int32_t DefaultReadTimeoutMillis() const = 0;
    virtual void setDefaultReadTimeoutMillis(std::int32_t value) = 0;
};

} // namespace Halvik
