#include "Keldar/Server/Request.h"

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Interface/ItemProgressStage.h"
#include "Keldar/JSON/JsonWriter.h"
#include "Keldar/Security/AesKey.h"
#include "Keldar/Security/Sha1Hash.h"
#include "Keldar/Server/Protocol/MultipartFormatter.h"
#include "Keldar/Server/Server.h"
#include "Ostrum/Debug/Assert.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/FileSystem.h"
#include "Ostrum/Stopwatch.h"
#include "Ostrum/Task/WorkQueue.h"
#include "Ostrum/URI.h"

#include <boost/exception/enable_error_info.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/format.hpp>
#include <boost/throw_exception.hpp>

#include <algorithm>
#include <cctype>

#include <charconv>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace {

const char* const kRequestChannel = "Request";
const Stopwatch::Duration kStepThreshold{0.2};

const char* const kProbableSizeHeader = "Velmor-Probable-Size";
const char* const kETagHeader = "ETag";
const char* const kWarningHeader = "Warning";
const char* const kIfNoneMatchHeader = "If-None-Match";

bool isGoodCode(int code)
{
    return (code >= 200 && code <= 299) || code == Request::HTTP_STATUS_NOT_MODIFIED;
}

} // namespace

Request::Request(const boost::shared_ptr<Server>& server, const std::string& path)
    : HasServerRef(server)
    , url_(server ? server->getAddress()->makeURL(path) : path)
    , signals_(std::make_unique<RequestSignals>())
{
}

Request::~Request()
{
    try {
        disconnectAll();
    } catch (...) {
        ZYR_LOG_EXCEPTION(kRequestChannel, "Unexpected error disconnecting signals of a destroyed request");
    }
    wipePostDataInMemory();
}

void Request::disconnectAll_impl() {}

Request::RequestSignals& Request::getSignals()
{
    std::lock_guard<std::mutex> lock(signalsMutex_);
    if (!signals_) {
        ZYR_ERROR(kRequestChannel, "signals was not initialised - faking it");
        signals_ = std::make_unique<RequestSignals>();
    }
    return *signals_;
}

void Request::disconnectAll()
{
    RequestSignals* dropped = nullptr;
    {
        std::lock_guard<std::mutex> lock(signalsMutex_);
        if (signals_) {
            dropped = signals_.get();
            droppedSignals_.push_back(std::move(signals_));
        }
    }
    // Outside the lock: a slot's release may run code that asks for the
    // signals again.
    if (dropped) {
        for (Signal* signal : {&dropped->success, &dropped->notModified, &dropped->failure, &dropped->closed,
                               &dropped->postDataFileClosed}) {
            signal->disconnect_all_slots();
        }
    }
    disconnectAll_impl();
}

void Request::addProcessor(const StreamProcessorPtr& processor)
{
    processors.push_back(processor);
}

void Request::addRequestHeader(const std::string& name, const std::string& value)
{
    if (status_ != newRequest) {
        ZYR_ERROR(kRequestChannel, "Status was not 'newRequest' - {0}", "Can't add request headers once they may have been sent.");
        return;
    }
    if (requestHeaders_.count(name)) {
        // A cookie carries the session id, which no log line may show.
        ZYR_ERROR(kRequestChannel, "Header \"{0}\" was already set, not changing value to \"{1}\"", name,
                  name == "Cookie" ? "<hidden>" : value);
        return;
    }
    requestHeaders_.emplace(name, value);
}

void Request::setSessionCookie(const std::string& value)
{
    const Status status = status_.load();
    if (status != newRequest && status != enqueued) {
        ZYR_ERROR(kRequestChannel, "Status was not 'newRequest' - {0}", "Can't add request headers once they may have been sent.");
        return;
    }
    requestHeaders_["Cookie"] = value;
}

void Request::setRequestETag(const std::string& etag)
{
    if (etag.empty()) {
        ZYR_WARN(kRequestChannel, "Tried to set empty etag on {0}", *this);
        return;
    }
    addRequestHeader(kIfNoneMatchHeader, etag);
}

// ---------------------------------------------------------------- bodies

bool Request::acceptsBody(const std::string& name) const
{
    if (status_ != newRequest || handedOver_) {
        ZYR_ERROR(kRequestChannel, "Status was not 'newRequest' - {0}", "Cant add to request body once the requset has started.");
        return false;
    }
    if (!postDataPath_.empty() || !postDataType_.empty() || postDataInMemory_) {
        ZYR_ERROR(kRequestChannel, "Tried to set post data {1} on a request that already had {0} data", postDataType_, name);
        return false;
    }
    return true;
}

void Request::writePostDataFile(const boost::filesystem::path& path, const std::string& text)
{
    OutputStreamPtr stream = LocalStorage().openWrite(path, Zyr::Crypto::KeyType::Default, path, LocalStorage::Truncate);
    stream->get().write(text.data(), static_cast<std::streamsize>(text.size()));
    stream->get().flush();
    if (!stream->get())
        BOOST_THROW_EXCEPTION(std::runtime_error("Could not write the request body " + path.string()));
}

void Request::setJsonPostData(const std::string& json, const std::string& name)
{
    // Refused before anything is written, so a refused body leaves no file.
    if (!acceptsBody(name))
        return;

    const boost::filesystem::path path = LocalStorage::makeTempPath() / name;
    writePostDataFile(path, json);
    setScrambledPostDataFile(path, JsonPostData(), true);

    // The folder was made for this body alone; it goes after the file.
    getSignals().postDataFileClosed.connect_extended(
        [folder = path.parent_path()](const boost::signals2::connection& connection, const RequestPtr&) {
            connection.disconnect();
            boost::system::error_code ignored;
            boost::filesystem::remove(folder, ignored); // only when empty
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

void Request::setScrambledPostDataFile(const boost::filesystem::path& path, const std::string& contentType,
                                       bool deleteAfter, Zyr::Crypto::KeyType keyType)
{
    if (!acceptsBody(path.string()))
        return;
    postDataType_ = contentType;
    postDataPath_ = path;
    postDataKeyType_ = keyType;
    if (deleteAfter) {
        getSignals().postDataFileClosed.connect_extended(
            [path](const boost::signals2::connection& connection, const RequestPtr&) {
                connection.disconnect();
                Zyr::filesystem::remove(path);
            });
    }
}

void Request::setScrambledPostDataFile(const boost::filesystem::path& path, JsonPostData, bool deleteAfter)
{
    setScrambledPostDataFile(path, JsonContentType, deleteAfter, Zyr::Crypto::KeyType::Default);
}

void Request::setScrambledPostDataFile(const boost::filesystem::path& path, MultipartFormPostData, bool deleteAfter)
{
    setScrambledPostDataFile(path, "multipart/form-data; boundary=" + MultipartFormatter::boundary(), deleteAfter,
                             Zyr::Crypto::KeyType::Default);
}

void Request::setPostDataType(const std::string& contentType)
{
    postDataType_ = contentType;
}

InputStreamPtr Request::getPostDataStream()
{
    if (!boost::filesystem::exists(postDataPath_))
        BOOST_THROW_EXCEPTION(PostDataNotFound() << errinfo_url(loggableUrl(url_)) << errinfo_path(postDataPath_));
    ZYR_DEBUG(kRequestChannel, "Reading info from postDataPath at {0} ", postDataPath_.string());
    try {
        return LocalStorage().openRead(postDataPath_, postDataKeyType_);
    } catch (const LocalStorage::FileOpenError&) {
        BOOST_THROW_EXCEPTION(PostDataNotFound());
    }
}

// ------------------------------------------------------------- hand-over

void Request::enqueue(RequestPriority priority)
{
    if (status_ != newRequest || handedOver_.exchange(true)) {
        ZYR_ERROR(kRequestChannel, "Status was not 'newRequest' - {0}", "Request objects cannot be enqueued repeatedly");
        return;
    }
    WorkQueue::sharedInstance().performOnMainWorkerThread(EnqueueRequest(getServer(), shared_from_this(), priority));
}

void Request::cancel()
{
    RequestPtr self = shared_from_this();
    WorkQueue::sharedInstance().performOnMainWorkerThread([self] {
        if (const boost::shared_ptr<Server> server = self->getServer())
            server->cancel(self);
    });
}

void Request::wasEnqueued()
{
    ZYR_ASSERT(status_ == newRequest);
    status_ = enqueued;
}

EnqueueRequest::EnqueueRequest(const boost::shared_ptr<Server>& server, RequestPtr request, RequestPriority priority)
    : HasServerRef(server)
    , request_(std::move(request))
    , priority_(priority)
{
}

void EnqueueRequest::operator()() const
{
    if (const boost::shared_ptr<Server> server = getServer())
        server->enqueue(request_, priority_);
}

// -------------------------------------------------------------- response

void Request::saveTo(const boost::filesystem::path& path, Zyr::Crypto::KeyType keyType)
{
    ZYR_ASSERT(status_ == newRequest);
    ZYR_ASSERT(!path.empty());
    if (!downloadResultPath_.empty()) {
        ZYR_ERROR(kRequestChannel, "Setting output path {1}, but previous path {0} wasn't empty!", downloadResultPath_.string(),
                  path.string());
        BOOST_THROW_EXCEPTION(DownloadPathAlreadySet() << errinfo_url(loggableUrl(url_)) << errinfo_path(path));
    }
    downloadKeyType_ = keyType;
    downloadResultPath_ = path;
}

void Request::saveInPlaceTo(const boost::filesystem::path& path, Zyr::Crypto::KeyType keyType)
{
    saveTo(path, keyType);
    downloadInPlace_ = true;
}

boost::filesystem::path Request::getFilePath() const
{
    if (downloadResultPath_.empty())
        BOOST_THROW_EXCEPTION(DownloadPathNotSet() << errinfo_url(loggableUrl(url_)));
    // Asked from other threads while the transport writes: the flag, not
    // the stream pointer.
    if (downloadStreamOpen_.load())
        BOOST_THROW_EXCEPTION(FileIOConflict() << errinfo_url(loggableUrl(url_)) << errinfo_path(downloadResultPath_));
    return downloadResultPath_;
}

bool Request::handleResponseHeaders(int httpResponseCode, const HeaderMap& headers)
{
    if (httpResponseCode == HTTP_STATUS_NOT_MODIFIED)
        ZYR_ASSERT(requestHeaders_.count(kIfNoneMatchHeader) == 1);
    httpResponseCode_ = httpResponseCode;

    if (const auto size = headers.find(kProbableSizeHeader); size != headers.end()) {
        const std::string& text = size->second;
        std::int64_t length = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
        if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
            ZYR_WARN(kRequestChannel, "Expected content length {0} was unparsable", text);
        } else if (length < 1) {
            ZYR_WARN(kRequestChannel, "Expected content length {0} was not usable", length);
        } else {
            expectedContentLength_ = length;
            ZYR_DEBUG(kRequestChannel, "Expected content length: {0}", length);
            if (downloadProgress_) {
                ZYR_DEBUG(kRequestChannel, "Setting downloadProgress {0} to 0", downloadProgress_->getName());
                downloadProgress_->reset(0, length);
            }
        }
    }
    if (const auto etag = headers.find(kETagHeader); etag != headers.end())
        responseETag_ = etag->second;

    status_ = isGoodCode(httpResponseCode) ? goodResponse : failed;
    if (status_ == failed) {
        if (const auto warning = headers.find(kWarningHeader); warning != headers.end())
            errorMessage_ = warning->second;
    }
    return status_ == goodResponse;
}

void Request::handleIncomingData(const char* bytes, std::size_t length)
{
    if (length == 0)
        return;
    {
        Stopwatch stopwatch("handleIncomingData.stageProgress", kStepThreshold);
        if (expectedContentLength_ && downloadProgress_)
            downloadProgress_->advance(static_cast<std::int64_t>(length));
    }

    if (!responseDigest_)
        responseDigest_ = Sha1Hash::make();
    responseDigest_->update(bytes, length);

    if (!downloadResultPath_.empty()) {
        Stopwatch stopwatch("handleIncomingData.write", kStepThreshold);
        if (!downloadStream_)
            openDownloadStream();
        downloadStream_->get().write(bytes, static_cast<std::streamsize>(length));
    }

    if (!processors.empty()) {
        Stopwatch stopwatch("handleIncomingData.processors", kStepThreshold);
        const std::string data(bytes, length);
        for (const auto& processor : processors)
            processor->dataArrived(data);
    }
}

void Request::openDownloadStream()
{
    const LocalStorage storage;
    if (downloadInPlace_) {
        // A file left by an earlier attempt is replaced.
        downloadStream_ = storage.openWrite(downloadResultPath_, downloadKeyType_, downloadResultPath_,
                                            LocalStorage::Truncate);
        downloadTempPath_ = downloadResultPath_;
    }
    while (!downloadStream_) {
        boost::filesystem::path temp = LocalStorage::makeTempPath();
        try {
            // The counter block comes from the final name, so the file
            // decrypts once it is moved there.
            downloadStream_ = storage.openWrite(temp, downloadKeyType_, downloadResultPath_, LocalStorage::CreateNew);
            downloadTempPath_ = std::move(temp);
            break;
        } catch (const LocalStorage::FileAlreadyExists&) {
            ZYR_ERROR(kRequestChannel, "Download temporary file {0} already existed, retrying!", temp.string());
        }
    }
    downloadStreamOpen_ = true;
    downloadStream_->get().exceptions(std::ios::badbit | std::ios::failbit);
}

void Request::closeDownloadStream()
{
    OutputStreamPtr stream = std::move(downloadStream_);
    downloadStream_.reset();
    downloadStreamOpen_ = false;
    if (stream)
        stream->get().flush();
}

void Request::calculateHashOnClose()
{
    if (!responseDigest_)
        return;
    responseHash_ = responseDigest_->finalHexString();
    ZYR_DEBUG(kRequestChannel, "Completed {0} - response digest is {1}", *this, responseHash_);
}

void Request::moveDownloadFileOnClose()
{
    if (downloadResultPath_.empty())
        return;
    if (downloadStream_) {
        closeDownloadStream();
        try {
            if (!boost::filesystem::exists(downloadTempPath_)) {
                throw boost::filesystem::filesystem_error(
                    "Download temp file missing after closing outputstream", downloadTempPath_,
                    boost::system::error_code(ENOENT, boost::system::system_category()));
            }
            // Each download of a sync lands in an existing folder: made only
            // when missing.
            if (!downloadInPlace_) {
                Zyr::filesystem::rename_making_folder(downloadTempPath_, downloadResultPath_);
            }
        } catch (const boost::filesystem::filesystem_error& error) {
            BOOST_THROW_EXCEPTION(boost::enable_error_info(error) << errinfo_moveDownload(
                                      (boost::format("Unable to move temp download file %1% to final location %2%")
                                       % downloadTempPath_.string() % downloadResultPath_.string())
                                          .str()));
        }
        return;
    }
    if (httpResponseCode_ == HTTP_STATUS_NOT_MODIFIED)
        return;
    if (!boost::filesystem::exists(downloadResultPath_)) {
        ZYR_WARN(kRequestChannel, "Writing empty file to: {0} for url: {1}", downloadResultPath_.string(),
                 loggableUrl(url_));
        Zyr::filesystem::create_private_directories(downloadResultPath_.parent_path());
        LocalStorage().openWrite(downloadResultPath_, downloadKeyType_, downloadResultPath_, LocalStorage::CreateNew);
    } else {
        ZYR_WARN(kRequestChannel, "No output stream from request and path already exists: {0} for url: {1}",
                 downloadResultPath_.string(), loggableUrl(url_));
    }
}

void Request::processRemainingData()
{
    for (const auto& processor : processors) {
        try {
            processor->streamEnded();
        } catch (boost::exception& error) {
            error << errinfo_url(loggableUrl(url_));
            ZYR_LOG_EXCEPTION(kRequestChannel, "Unhandled boost::exception processing data");
        } catch (const std::exception& error) {
            ZYR_ERROR(kRequestChannel, "Unhandled exception processing data for {0}: {1}", loggableUrl(url_), error.what());
        }
    }
}

// ----------------------------------------------------------------- close

void Request::handleCloseSuccess()
{
    if (closing_.exchange(true))
        return;
    try {
        ZYR_ASSERT(status_ == goodResponse);
        status_ = goodResponse;
        calculateHashOnClose();
        moveDownloadFileOnClose();
    } catch (...) {
        ZYR_LOG_EXCEPTION(kRequestChannel,
                          fmt::format("Unexpected error handling close success for {0} - treating the request as a failure",
                                      *this));
        failAndClose();
        return;
    }
    try {
        doPostCloseActions();
    } catch (...) {
        ZYR_LOG_EXCEPTION(kRequestChannel, fmt::format("Unexpected error running close signals for {0}", *this));
    }
}

void Request::handleCloseFailure()
{
    if (closing_.exchange(true))
        return;
    failAndClose();
}

void Request::failAndClose()
{
    ZYR_WARN(kRequestChannel, "{0} failed", *this);
    status_ = failed;
    if (downloadStream_) {
        try {
            downloadStream_->get().exceptions(std::ios::goodbit);
            closeDownloadStream();
            Zyr::filesystem::remove(downloadTempPath_);
        } catch (...) {
            ZYR_LOG_EXCEPTION(kRequestChannel, "Unexpected error removing temporary download file");
        }
    }
    doPostCloseActions();
}

void Request::doPostCancelActions()
{
    if (closing_.exchange(true))
        return;
    status_ = failed;
    cancelled_.exchange(true);
    errorMessage_ = "Cancelled";
    doPostCloseActions();
}

void Request::raisePostDataFileClosed()
{
    wipePostDataInMemory();
    getSignals().postDataFileClosed(shared_from_this());
}

template <class Step>
void Request::guarded(const char* what, Step&& step)
{
    try {
        step();
    } catch (...) {
        ZYR_LOG_EXCEPTION(kRequestChannel, fmt::format(fmt::runtime(what), *this));
    }
}

void Request::doPostCloseActions()
{
    guarded("Unexpected error running raisePostDataFileClosed for {0}", [this] { raisePostDataFileClosed(); });

    const RequestPtr self = shared_from_this();
    RequestSignals& signals = getSignals();

    if (status_ == failed) {
        guarded("Unexpected error running close failure signals for {0}", [&] {
            signals.failure(self);
            status_ = badClosed;
            if (downloadProgress_)
                downloadProgress_->setError(errorMessage_);
        });
    } else if (status_ == goodResponse) {
        guarded("Unexpected error running close success signals for {0}", [&] {
            if (httpResponseCode_ == HTTP_STATUS_NOT_MODIFIED) {
                signals.notModified(self);
            } else {
                processRemainingData();
                signals.success(self);
            }
            status_ = goodClosed;
        });
    }
    ZYR_ASSERT(status_ == goodClosed || status_ == badClosed);
    guarded("Unexpected error running onClosed for {0}", [&] { signals.closed(self); });
    guarded("Unexpected error disconnecting signals for {0}", [this] { disconnectAll(); });
}

// ------------------------------------------------------------- text form

namespace {

// Query parameters whose values are secrets, by a part of their name in
// lower case.
bool namesASecret(std::string name)
{
    for (char& c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const char* part : {"token", "password", "passwd", "secret"}) {
        if (name.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::string maskedPath(const std::string& path)
{
    std::string result;
    std::size_t begin = 0;
    while (begin <= path.size()) {
        std::size_t end = path.find('/', begin);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string segment = path.substr(begin, end - begin);
        result += segment.size() > 1 && segment.front() == '$' ? std::string("$***") : segment;
        if (end < path.size()) {
            result += '/';
        }
        begin = end + 1;
    }
    return result;
}

std::string maskedQuery(const std::string& query)
{
    std::string result;
    std::size_t begin = 0;
    while (begin <= query.size()) {
        std::size_t end = query.find('&', begin);
        if (end == std::string::npos) {
            end = query.size();
        }
        const std::string pair = query.substr(begin, end - begin);
        const std::size_t equals = pair.find('=');
        if (equals != std::string::npos && equals + 1 < pair.size() && namesASecret(pair.substr(0, equals))) {
            result += pair.substr(0, equals + 1) + "***";
        } else {
            result += pair;
        }
        if (end < query.size()) {
            result += '&';
        }
        begin = end + 1;
    }
    return result;
}

} // namespace

std::string Request::loggableUrl(const std::string& url)
{
    const std::string text = Zyr::URI::maskUserInfo(url);
    const std::size_t fragment = std::min(text.find('#'), text.size());
    // The query is looked for before the fragment only.
    const std::size_t query = std::min(std::string_view(text).substr(0, fragment).find('?'), fragment);
    const std::size_t authority = text.find("://");
    const std::size_t path
        = std::min(text.find('/', authority == std::string::npos ? 0 : authority + 3), query);
    std::string masked = text.substr(0, path) + maskedPath(text.substr(path, query - path));
    if (query < fragment) {
        masked += "?" + maskedQuery(text.substr(query + 1, fragment - query - 1));
    }
    return masked + text.substr(fragment);
}

std::ostream& operator<<(std::ostream& out, const Request& request)
{
    return out << "Request(" << Request::loggableUrl(request.getUrl()) << ", "
               << static_cast<int>(request.getStatus()) << ", " << request.getHttpResponseCode() << ")";
}

std::string toString(const RequestPtr& request)
{
    std::ostringstream out;
    out << "RequestPtr(";
    if (request)
        out << *request;
    else
        out << "NULL";
    out << ")";
    return out.str();
}

std::ostream& operator<<(std::ostream& out, const RequestPtr& request)
{
    return out << toString(request);
}
