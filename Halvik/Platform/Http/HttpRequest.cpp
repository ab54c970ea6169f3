/*
 * Ties a new request to the shared event queue and, on start, passes it to its client.
 */
#include "Halvik/Platform/Http/HttpRequest.h"

#include "Halvik/Platform/Http/HttpError.h"
#include "Halvik/Platform/Platform.h"

namespace Halvik {

const std::shared_ptr<WorkQueue>& DefaultRequestEventQueue()
{
    static const std::shared_ptr<WorkQueue> queue = Platform::Factory().makeWorkQueue("Request Event Queue", 1);
    return queue;
}

// Both dispatchers are built from queue_, so queue_ must stay declared before them in the class:
// members are initialized in declaration order, not in the order written here.
AbstractHttpRequest::AbstractHttpRequest(HttpMethod method, std::string url, std::weak_ptr<Http> http,
                                         JsonServicePtr jsonService)
    : method_(method)
    , url_(std::move(url))
    , queue_(DefaultRequestEventQueue())
    , http_(std::move(http))
    , jsonService_(std::move(jsonService))
    , onUploadProgress_(std::make_shared<EventDispatcher<HttpUploadProgressEvent>>(queue_))
    , onDownloadProgress_(std::make_shared<EventDispatcher<HttpDownloadProgressEvent>>(queue_))
{
}

HttpResponsePromisePtr AbstractHttpRequest::start()
{
    if (auto client = http()) {
        return client->start(shared_from_this());
    }
    auto promise = HttpResponsePromise::make();
    // The queue is set before the rejection so that callbacks run where the caller asked.
    promise->setQueue(Queue());
    promise->reject(std::make_exception_ptr(HttpError(0, "Invalid request")));
    return promise;
}

} // namespace Halvik
