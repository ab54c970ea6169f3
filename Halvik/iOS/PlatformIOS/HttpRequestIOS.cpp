#include "Halvik/iOS/PlatformIOS/HttpRequestIOS.h"

namespace Halvik {

std::shared_ptr<HttpTask> HttpRequestIOS::task() const
{
    std::lock_guard<std::mutex> lock(taskMutex_);
    return task_;
}

void HttpRequestIOS::setTask(std::shared_ptr<HttpTask> task)
{
    std::lock_guard<std::mutex> lock(taskMutex_);
    task_ = std::move(task);
}

std::int64_t HttpRequestIOS::CountOfBytesSent() const
{
    auto current = task();
    return current ? current->countOfBytesSent.load() : 0;
}

std::int64_t HttpRequestIOS::CountOfBytesExpectedToSend() const
{
    auto current = task();
    return current ? current->countOfBytesExpectedToSend.load() : 0;
}

std::int64_t HttpRequestIOS::CountOfBytesReceived() const
{
    auto current = task();
    return current ? current->countOfBytesReceived.load() : 0;
}

std::optional<std::int64_t> HttpRequestIOS::CountOfBytesExpectedToReceive() const
{
    auto current = task();
    if (!current || current->countOfBytesExpectedToReceive.load() < 0) {
        return std::nullopt;
    }
    return current->countOfBytesExpectedToReceive.load();
}

} // namespace Halvik
