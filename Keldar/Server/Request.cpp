#include "Keldar/Server/Request.h"

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/JSON/JsonWriter.h"
#include "Keldar/Security/AesKey.h"
#include "Keldar/Server/Server.h"
#include "Ostrum/Debug/Assert.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/FileSystem.h"
#include "Ostrum/Task/WorkQueue.h"
#include "Ostrum/URI.h"

#include <boost/filesystem/operations.hpp>
#include <boost/throw_exception.hpp>

#include <stdexcept>
#include <utility>

namespace {

const char* const kChannel = "Request";

} // namespace

Request::Request(const boost::shared_ptr<Server>& server, const std::string& path)
    : server_(server)
    , url_(server ? server->getAddress()->makeURL(path) : path)
{
}

Request::~Request()
{
    wipePostDataInMemory();
}

void Request::addProcessor(const StreamProcessorPtr& processor)
{
    processors.push_back(processor);
}

void Request::addRequestHeader(const std::string& name, const std::string& value)
{
    if (status_ != newRequest) {
        ZYR_ERROR(kChannel, "Status was not 'newRequest' - {0}", "Can't add request headers once they may have been sent.");
        return;
    }
    if (requestHeaders_.count(name)) {
        // A cookie carries the session id, which no log line may show.
        ZYR_ERROR(kChannel, "Header \"{0}\" was already set, not changing value to \"{1}\"", name,
                  name == "Cookie" ? "<hidden>" : value);
        return;
    }
    requestHeaders_.emplace(name, value);
}

bool Request::acceptsBody(const std::string& name) const
{
    if (status_ != newRequest || handedOver_) {
        ZYR_ERROR(kChannel, "Status was not 'newRequest' - {0}", "Cant add to request body once the requset has started.");
        return false;
    }
    if (!postDataPath_.empty() || !postDataType_.empty()) {
        ZYR_ERROR(kChannel, "Tried to set post data {1} on a request that already had {0} data", postDataType_, name);
        return false;
    }
    return true;
}

void Request::setJsonPostData(const std::string& json, const std::string& name)
{
    if (!acceptsBody(name))
        return;

    const boost::filesystem::path path = LocalStorage::makeTempPath() / name;
    {
        OutputStreamPtr stream
            = LocalStorage().openWrite(path, Zyr::Crypto::KeyType::Default, path, LocalStorage::Truncate);
        stream->get().write(json.data(), static_cast<std::streamsize>(json.size()));
        stream->get().flush();
        if (!stream->get())
            BOOST_THROW_EXCEPTION(std::runtime_error("Could not write the request body " + path.string()));
    }
    postDataPath_ = path;
    postDataType_ = JsonContentType;

    // The body file and its folder are this request's alone.
    signals_.postDataFileClosed.connect_extended(
        [path](const boost::signals2::connection& connection, const RequestPtr&) {
            connection.disconnect();
            Zyr::filesystem::remove(path);
            boost::system::error_code ignored;
            boost::filesystem::remove(path.parent_path(), ignored); // only when empty
        });
}

void Request::setJsonPostData(const JsonObject& object, const std::string& name)
{
    setJsonPostData(JsonWriter::objectToString(object), name);
}

void Request::setJsonPostData(const JsonArray& array, const std::string& name)
{
    setJsonPostData(JsonWriter::arrayToString(array), name);
}

void Request::setJsonPostDataInMemory(std::string json)
{
    if (!acceptsBody("in memory")) {
        Zyr::Crypto::wipe(json.data(), json.size());
        return;
    }
    postDataBytes_ = std::move(json);
    postDataInMemory_ = true;
    postDataType_ = JsonContentType;
}

void Request::wipePostDataInMemory() noexcept
{
    Zyr::Crypto::wipe(postDataBytes_.data(), postDataBytes_.size());
    postDataBytes_.clear();
}

void Request::enqueue(RequestPriority priority)
{
    if (status_ != newRequest || handedOver_.exchange(true)) {
        ZYR_ERROR(kChannel, "Status was not 'newRequest' - {0}", "Request objects cannot be enqueued repeatedly");
        return;
    }
    boost::weak_ptr<Server> server = server_;
    RequestPtr self = shared_from_this();
    WorkQueue::sharedInstance().performOnMainWorkerThread([server, self, priority] {
        if (const boost::shared_ptr<Server> strong = server.lock())
            strong->enqueue(self, priority);
    });
}

void Request::wasEnqueued()
{
    ZYR_ASSERT(status_ == newRequest);
    status_ = enqueued;
}

bool Request::handleResponseHeaders(int httpResponseCode)
{
    httpResponseCode_ = httpResponseCode;
    const bool good = (httpResponseCode >= 200 && httpResponseCode <= 299) || httpResponseCode == 304;
    status_ = good ? goodResponse : failed;
    return good;
}

void Request::handleIncomingData(const std::string& chunk)
{
    if (chunk.empty())
        return;
    for (const auto& processor : processors)
        processor->dataArrived(chunk);
}

void Request::handleCloseSuccess()
{
    ZYR_ASSERT(status_ == goodResponse);
    status_ = goodResponse;
    doPostCloseActions();
}

void Request::handleCloseFailure()
{
    ZYR_WARN(kChannel, "{0} failed", *this);
    status_ = failed;
    doPostCloseActions();
}

void Request::doPostCloseActions()
{
    if (closeActionsRan_.exchange(true))
        return;
    runCloseStep("Unexpected error running raisePostDataFileClosed for {0}", &Request::raisePostDataFileClosed);
    runCloseStep(status_ == failed ? "Unexpected error running close failure signals for {0}"
                                   : "Unexpected error running close success signals for {0}",
                 &Request::raiseOutcome);
    ZYR_ASSERT(status_ == goodClosed || status_ == badClosed);
    runCloseStep("Unexpected error running onClosed for {0}", &Request::raiseClosed);
    signals_.success.disconnect_all_slots();
    signals_.notModified.disconnect_all_slots();
    signals_.failure.disconnect_all_slots();
    signals_.closed.disconnect_all_slots();
    signals_.postDataFileClosed.disconnect_all_slots();
}

void Request::runCloseStep(const char* what, void (Request::*step)(const RequestPtr&))
{
    const RequestPtr self = shared_from_this();
    try {
        (this->*step)(self);
    } catch (...) {
        ZYR_LOG_EXCEPTION(kChannel, fmt::format(fmt::runtime(what), *this));
    }
}

void Request::raisePostDataFileClosed(const RequestPtr& self)
{
    wipePostDataInMemory();
    signals_.postDataFileClosed(self);
}

void Request::raiseOutcome(const RequestPtr& self)
{
    if (status_ == failed) {
        signals_.failure(self);
        status_ = badClosed;
    } else if (status_ == goodResponse) {
        if (httpResponseCode_ == 304) {
            signals_.notModified(self);
        } else {
            for (const auto& processor : processors)
                processor->streamEnded();
            signals_.success(self);
        }
        status_ = goodClosed;
    }
}

void Request::raiseClosed(const RequestPtr& self)
{
    signals_.closed(self);
}

std::ostream& operator<<(std::ostream& out, const Request& request)
{
    return out << "Request(" << Zyr::URI::maskUserInfo(request.getUrl()) << ", "
               << static_cast<int>(request.getStatus()) << ", " << request.getHttpResponseCode() << ")";
}
