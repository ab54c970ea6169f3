/*
 * Sends HTTP requests with libcurl, all transfers of one client sharing a multi handle driven by a
 * single thread. start checks the request, sets up an easy handle with what it points into and
 * passes it to the driver, which adds it to the multi handle and runs the callbacks. When a
 * transfer ends, the driver takes the request off the list, builds the response and settles its
 * promise. The driver's mutex guards the lists that callers and the driver thread share.
 * Destroying the client stops the loop and rejects what is still in flight.
 */
#include "Halvik/iOS/PlatformIOS/HttpIOS.h"

#include "Halvik/Platform/Http/HttpError.h"
#include "Halvik/iOS/PlatformIOS/BytesIOS.h"
#include "Halvik/iOS/PlatformIOS/FilesystemIOS.h"
#include "Halvik/iOS/PlatformIOS/HttpRequestIOS.h"
#include "Halvik/iOS/PlatformIOS/HttpResponseIOS.h"
#include "Halvik/iOS/PlatformIOS/UserFolders.h"

#include <curl/curl.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

namespace Halvik {

namespace {

// Guards testAnchorFile, which is shared by every client in the process.
std::mutex anchorMutex;
std::string testAnchorFile;

bool curlReady()
{
    // The static runs the global initialisation once, even when several threads arrive together,
    // and a failure is remembered rather than tried again.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    // The characters are taken as unsigned because tolower is undefined for negative values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// A name or value that could end the header line or the head early is
// never sent, as the platform refuses to set such a field.
bool safeHeaderField(std::string_view name, std::string_view value)
{
    // A name may hold only visible ASCII without a colon: "X-Id" passes, "X Id" does not. A value
    // such as "a\r\nb" is refused because it would start a new header line.
    const bool nameIsToken = std::all_of(name.begin(), name.end(), [](unsigned char c) { return c > 0x20 && c < 0x7f && c != ':'; });
    const bool valueStaysOnItsLine
        = std::none_of(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    return !name.empty() && nameIsToken && valueStaysOnItsLine;
}

// "Name: value", or "Name;" for an empty value (libcurl reads "Name:" as
// "remove the header").
std::string headerLine(const std::string& name, const std::string& value)
{
    return value.empty() ? name + ";" : name + ": " + value;
}

// Cuts parameters and outer blanks: " text/html ; charset=utf-8" gives "text/html". A null
// pointer, meaning that no such header came, gives an empty string.
std::string mediaTypeOf(const char* contentType)
{
    std::string_view text = contentType ? contentType : "";
    text = text.substr(0, text.find(';'));
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

} // namespace

// One transfer: its easy handle and what the handle points into.
struct CurlTask : HttpTask {
    using HttpTask::HttpTask;
    ~CurlTask() override { release(); }

    // Frees everything the transfer holds. The easy handle goes first because it still points at
    // the header list and the post file. Each member is reset, so a second call, such as the
    // destructor's after complete, does nothing.
    void release()
    {
        if (easy) {
            curl_easy_cleanup(easy);
            easy = nullptr;
        }
        if (headerList) {
            curl_slist_free_all(headerList);
            headerList = nullptr;
        }
        if (postFile) {
            std::fclose(postFile);
            postFile = nullptr;
        }
        closeDownloadFile();
        removeDownloadFile();
    }
    // Separate from the removal because complete has to close the file while still needing its
    // name for the move.
    void closeDownloadFile()
    {
        if (downloadFd >= 0) {
            ::close(downloadFd);
            downloadFd = -1;
        }
    }
    // After a successful move the old name no longer exists, and the unlink simply finds nothing.
    void removeDownloadFile()
    {
        if (!downloadFile.empty()) {
            ::unlink(downloadFile.c_str());
            downloadFile.clear();
        }
    }

    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    // Alive while the client holds it in currentRequests, which lasts until
    // the transfer's completion.
    HttpRequestIOS* request = nullptr;
    std::FILE* postFile = nullptr;
    // libcurl does not copy a body given by CURLOPT_POSTFIELDS, so these bytes must stay unchanged
    // until the handle is cleaned up.
    ByteArray postBytes;
    HttpHeaderCollector headers;
    // Written by libcurl during the transfer, so it has to live as long as the easy handle. An
    // empty text means that no detail was given.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::string downloadFile; // the temporary file of a download task
    int downloadFd = -1;
    // The upload count of the last event, so that onProgress reports only growth.
    std::int64_t lastUploadReported = 0;
};

// The state shared by the client and its transfer thread. Both hold it by shared_ptr, so the loop
// can finish after the client is gone. The mutex covers the request list, the pending list, the
// identifier counter and the stopping flag.
struct HttpIOSDriver {
    // multi stays null when libcurl cannot be initialised; start then rejects requests and the
    // loop is not begun.
    HttpIOSDriver() : multi(curlReady() ? curl_multi_init() : nullptr) {}

    void run();
    void stop();
    // False once the driver stops: the transfer is not taken.
    bool add(std::shared_ptr<HttpRequestIOS> request, std::shared_ptr<CurlTask> task);
    void complete(const std::shared_ptr<CurlTask>& task, CURLcode result, const char* overrideMessage = nullptr);

    mutable std::mutex mutex; // the client's lock
    // Keyed by task identifier. An entry keeps its request alive, which the plain pointer in
    // CurlTask and the callbacks depend on.
    std::map<std::int64_t, std::shared_ptr<HttpRequestIOS>> currentRequests;
    std::vector<std::shared_ptr<CurlTask>> pending; // waiting to join the multi handle
    std::int64_t nextIdentifier = 1;
    bool stopping = false;
    CURLM* multi;
    // Driver thread only.
    std::map<CURL*, std::shared_ptr<CurlTask>> active;
};

// The stopping test and both insertions happen under one lock. A transfer is therefore either
// refused, or seen by run before it gives up its lists; a later one would never be settled.
bool HttpIOSDriver::add(std::shared_ptr<HttpRequestIOS> request, std::shared_ptr<CurlTask> task)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (stopping) {
        return false;
    }
    currentRequests[task->identifier()] = std::move(request);
    pending.push_back(std::move(task));
    if (multi) {
        // Ends the driver's poll early, so that the transfer need not wait for the timeout of up
        // to one second.
        curl_multi_wakeup(multi);
    }
    return true;
}

// Only raises the flag and wakes the loop; run itself rejects the open transfers and frees the
// multi handle.
void HttpIOSDriver::stop()
{
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
    if (multi) {
        curl_multi_wakeup(multi);
    }
}

// The loop of the one thread that performs transfers. Each round takes in new tasks, lets libcurl
// work, completes what has ended and then sleeps until there is activity, a wakeup or a timeout.
void HttpIOSDriver::run()
{
    for (;;) {
        std::vector<std::shared_ptr<CurlTask>> joining;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) {
                break;
            }
            // Swapped out so that the lock is free while the handles are added and callbacks run;
            // those may call back into the client.
            joining.swap(pending);
        }
        for (auto& task : joining) {
            if (curl_multi_add_handle(multi, task->easy) == CURLM_OK) {
                active[task->easy] = task;
            } else {
                // A handle that cannot join is completed at once, otherwise its promise would stay
                // open.
                complete(task, CURLE_FAILED_INIT);
            }
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            auto found = active.find(message->easy_handle);
            if (found == active.end()) {
                continue;
            }
            // A copy of the pointer, because erasing the map entry could otherwise destroy the
            // task while it is still needed.
            auto task = found->second;
            // Copied now because the message is no longer valid once its handle is removed. The
            // handle must leave the multi handle before complete cleans it up.
            CURLcode result = message->data.result;
            active.erase(found);
            curl_multi_remove_handle(multi, task->easy);
            complete(task, result);
        }
        long timeout = -1;
        curl_multi_timeout(multi, &timeout);
        // libcurl gives -1 when it has no timeout of its own. That and anything above a second
        // become 1000 ms; 25 stays 25, and 0 skips the poll so that the next round starts at once.
        if (timeout < 0 || timeout > 1000) {
            timeout = 1000;
        }
        if (timeout > 0) {
            curl_multi_poll(multi, nullptr, 0, static_cast<int>(timeout), nullptr);
        }
    }
    // Stopped: what is still in flight ends now, rejected.
    std::vector<std::shared_ptr<CurlTask>> remaining;
    {
        std::lock_guard<std::mutex> lock(mutex);
        remaining.swap(pending);
    }
    for (auto& [easy, task] : active) {
        // Easy handles are taken out first, since complete frees them and the multi handle is
        // cleaned up only after that.
        curl_multi_remove_handle(multi, easy);
        remaining.push_back(task);
    }
    active.clear();
    for (auto& task : remaining) {
        complete(task, CURLE_ABORTED_BY_CALLBACK, "cancelled");
    }
    // add and stop wake the handle under this same lock, so none of them can use it while it is
    // being freed; afterwards they see null and skip the wakeup.
    std::lock_guard<std::mutex> lock(mutex);
    curl_multi_cleanup(multi);
    multi = nullptr;
}

// Ends one transfer: takes its request off the list, stores a download, frees the libcurl side,
// fills the response and settles the promise. overrideMessage replaces libcurl's own text, as for
// transfers cut off by a stop.
void HttpIOSDriver::complete(const std::shared_ptr<CurlTask>& task, CURLcode result, const char* overrideMessage)
{
    std::shared_ptr<HttpRequestIOS> request;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = currentRequests.find(task->identifier());
        if (found == currentRequests.end()) {
            task->release();
            return;
        }
        request = found->second;
        // Taking the entry out under the lock means that a transfer is settled at most once, and
        // that the request counts as free for a new start. The local pointer keeps it alive from
        // here on.
        currentRequests.erase(found);
    }
    long status = 0;
    const char* contentType = nullptr;
    // Read before release, since the handle owns the content type text; mediaTypeOf makes a copy
    // of it. After a failed transfer the status stays 0 and the response gets no head.
    if (task->easy && result == CURLE_OK) {
        curl_easy_getinfo(task->easy, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(task->easy, CURLINFO_CONTENT_TYPE, &contentType);
    }
    std::optional<HttpURLResponse> head;
    if (status > 0) {
        head = HttpURLResponse{status, task->headers.lines()};
    }
    const std::string mediaType = mediaTypeOf(contentType);

    // The downloaded file goes to its place as the platform's move does: an
    // existing file there is not replaced.
    if (result == CURLE_OK && !task->downloadFile.empty() && request->DownloadPath()) {
        // Closed before the move, so that the finished file is no longer open for writing when it
        // reaches its place.
        task->closeDownloadFile();
        const auto& target = request->DownloadPath();
        try {
            FilesystemPtr filesystem = target->filesystem() ? target->filesystem() : std::make_shared<FilesystemIOS>();
            filesystem->move(task->downloadFile, target->path());
        } catch (...) {
            // Kept instead of thrown, because this runs on the driver thread; the branch below
            // turns it into the response's error message and the promise is rejected.
            request->setDeferredError(std::current_exception());
        }
    }
    // Done before the promise is settled, so the handle, the open files and a leftover temporary
    // file are gone by the time listeners run.
    task->release();

    auto response = std::make_shared<HttpResponseIOS>(request, std::move(head));
    ErrorValue cause;
    if (result != CURLE_OK) {
        // The most specific text wins: the caller's message, then the detail in the error buffer,
        // then libcurl's general text for the code.
        std::string text = overrideMessage ? overrideMessage
            : task->errorBuffer[0] ? std::string(task->errorBuffer)
                                   : std::string(curl_easy_strerror(result));
        response->setErrorMessage(text);
        cause = std::make_exception_ptr(HttpTransferError(text));
    } else if (request->deferredError()) {
        response->setErrorMessage(errorDescription(request->deferredError()));
    } else if (status > 0) {
        response->setStatusCode(status);
        // 200 up to 399 counts as success, so 304 resolves the promise while 404 rejects it with
        // the response attached.
        response->setSuccess(status >= 200 && status < 400);
        if (!mediaType.empty()) {
            response->setContentType(mediaType);
        }
        if (request->DownloadPath()) {
            response->setContentPath(request->DownloadPath());
        } else if (request->WillBufferResponse()) {
            // The buffer is moved and not copied, so the collected body belongs to the response
            // from now on.
            response->setContent(std::make_shared<BytesIOS>(std::move(request->responseBuffer())));
        }
    }
    // Taken off the request: the response it settles with holds the request,
    // which would otherwise keep the promise, the response and itself alive.
    auto promise = request->responsePromise();
    request->setResponsePromise(nullptr);
    if (!promise) {
        return;
    }
    if (response->Success()) {
        promise->resolve(response);
    } else {
        promise->reject(std::make_exception_ptr(HttpError(response->StatusCode(), response->ErrorMessage(), response, cause)));
    }
}

namespace {

// libcurl hands over one header line without a closing zero, hence the explicit length. Returning
// anything other than the full count would abort the transfer.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* task = static_cast<CurlTask*>(user);
    task->headers.addLine(std::string_view(data, size * count));
    return size * count;
}

// Receives a piece of the body. A download goes to the temporary file and its progress event has
// no chunk; otherwise the piece is buffered if the request wants that, and is also passed along in
// the event.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* task = static_cast<CurlTask*>(user);
    const std::size_t length = size * count;
    HttpRequestIOS& request = *task->request;
    task->countOfBytesReceived += static_cast<std::int64_t>(length);
    if (task->downloadFd >= 0) {
        std::size_t written = 0;
        while (written < length) {
            ssize_t n = ::write(task->downloadFd, data + written, length - written);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return 0; // libcurl ends the transfer with a write error
            }
            // write may take only part of the piece; the loop continues with the rest, because
            // libcurl does not offer the same bytes again.
            written += static_cast<std::size_t>(n);
        }
        request.OnDownloadProgress()->dispatch(HttpDownloadProgressEvent(request.shared_from_this(), nullptr));
        return length;
    }
    if (request.WillBufferResponse()) {
        request.responseBuffer().insert(request.responseBuffer().end(), data, data + length);
    }
    auto chunk = std::make_shared<BytesIOS>(ByteArray(data, data + length));
    request.OnDownloadProgress()->dispatch(HttpDownloadProgressEvent(request.shared_from_this(), std::move(chunk)));
    return length;
}

std::size_t onReadFile(char* buffer, std::size_t size, std::size_t count, void* user)
{
    auto* task = static_cast<CurlTask*>(user);
    std::size_t n = std::fread(buffer, 1, size * count, task->postFile);
    // To libcurl a 0 means the end of the body, so a read error has to be told apart and must
    // abort the upload.
    if (n == 0 && std::ferror(task->postFile)) {
        return CURL_READFUNC_ABORT;
    }
    return n;
}

// libcurl calls this often, also when nothing has moved. After a report at 4096 bytes, another
// call with 4096 sends no event, while one with 8192 does. Returning 0 lets the transfer go on.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
{
    auto* task = static_cast<CurlTask*>(user);
    // Stays -1 while the length of the response is not known.
    curl_off_t announced = -1;
    curl_easy_getinfo(task->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    task->countOfBytesExpectedToReceive = announced;
    task->countOfBytesSent = uploaded;
    if (uploaded > task->lastUploadReported) {
        task->lastUploadReported = uploaded;
        HttpRequestIOS& request = *task->request;
        request.OnUploadProgress()->dispatch(HttpUploadProgressEvent(request.shared_from_this()));
    }
    return 0;
}

// Lets start report an early failure through the promise it returns, so that callers have one way
// of receiving errors.
HttpResponsePromisePtr rejected(HttpResponsePromisePtr promise, std::int64_t code, const std::string& message)
{
    promise->reject(std::make_exception_ptr(HttpError(code, message)));
    return promise;
}

} // namespace

HttpIOS::HttpIOS(JsonServicePtr jsonService)
    : queue_(OperationQueue::make("HttpIOS operation queue", 1))
    , jsonService_(std::move(jsonService))
    , driver_(std::make_shared<HttpIOSDriver>())
{
    if (driver_->multi) {
        // Captures the driver and not the client, so the running loop does not keep the client
        // alive and its destructor can be reached.
        queue_->addOperation([driver = driver_] { driver->run(); });
    }
}

HttpIOS::~HttpIOS()
{
    driver_->stop();
    // From a callback on the driver's own thread the loop ends by itself
    // once that callback returns.
    if (OperationQueue::current() != queue_.get()) {
        queue_->waitUntilAllOperationsAreFinished();
    }
}

HttpRequestPtr HttpIOS::makeRequest(HttpMethod method, const std::string& url)
{
    // The request gets a weak reference, so requests still held somewhere do not prolong the
    // client's life.
    return std::make_shared<HttpRequestIOS>(method, url, weak_from_this(), jsonService_);
}

// Returns a copy made under the lock; transfers that begin or end later do not show in it.
std::map<std::int64_t, std::shared_ptr<HttpRequestIOS>> HttpIOS::currentRequests() const
{
    std::lock_guard<std::mutex> lock(driver_->mutex);
    return driver_->currentRequests;
}

std::shared_ptr<HttpRequestIOS> HttpIOS::getRequestForTask(std::int64_t identifier) const
{
    std::lock_guard<std::mutex> lock(driver_->mutex);
    auto found = driver_->currentRequests.find(identifier);
    return found == driver_->currentRequests.end() ? nullptr : found->second;
}

// Read by start for each new transfer, so transfers already set up keep the authorities they have.
// An empty path goes back to libcurl's defaults.
void HttpIOS::setTestAnchorFile(const boost::filesystem::path& pemFile)
{
    std::lock_guard<std::mutex> lock(anchorMutex);
    testAnchorFile = pemFile.string();
}

// Checks a request, prepares its transfer and hands it to the driver. A failure up to that point
// comes back as an already rejected promise. Returning early needs no clean-up, because the task's
// destructor frees whatever has been set up.
HttpResponsePromisePtr HttpIOS::start(const HttpRequestPtr& anyRequest)
{
    auto promise = HttpResponsePromise::make();
    if (anyRequest && anyRequest->Queue()) {
        // Set before the first check, so that early rejections are delivered on the request's
        // queue too.
        promise->setQueue(anyRequest->Queue());
    }
    auto request = std::dynamic_pointer_cast<HttpRequestIOS>(anyRequest);
    // The cast also gives null for a null request or one made by another implementation.
    if (!request) {
        return rejected(promise, 0, "Invalid request");
    }
    {
        CURLU* parsed = curl_url();
        // libcurl's own parser decides; without flags it also refuses a URL that has no scheme.
        const bool valid = parsed && curl_url_set(parsed, CURLUPART_URL, request->Url().c_str(), 0) == CURLUE_OK;
        curl_url_cleanup(parsed);
        if (!valid) {
            return rejected(promise, 0, "Invalid URL");
        }
    }
    if (!driver_->multi) {
        return rejected(promise, 0, "libcurl could not be initialised");
    }
    // One exchange at a time: its completion settles the request's promise.
    if (auto previous = request->task(); previous && getRequestForTask(previous->identifier())) {
        return rejected(promise, 0, "Invalid request");
    }

    std::int64_t identifier;
    {
        std::lock_guard<std::mutex> lock(driver_->mutex);
        // Taken under the lock, so requests started at the same time by several threads get
        // different numbers.
        identifier = driver_->nextIdentifier++;
    }
    auto task = std::make_shared<CurlTask>(identifier);
    task->request = request.get();
    CURL* easy = curl_easy_init();
    if (!easy) {
        return rejected(promise, 0, "libcurl could not be initialised");
    }
    task->easy = easy;
    curl_easy_setopt(easy, CURLOPT_PRIVATE, task.get());
    curl_easy_setopt(easy, CURLOPT_URL, request->Url().c_str());
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    // A redirect is followed only to https, even when the first URL was http; at most ten are
    // followed.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    // Transfers run on a worker thread, where libcurl must not use signals for its timeouts.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, task->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    // Checks the certificate chain, and the next option that the certificate names the host. A
    // test anchor changes which authorities are accepted, not these checks.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    {
        std::lock_guard<std::mutex> lock(anchorMutex);
        if (!testAnchorFile.empty()) {
            // Replaces the default bundle, and the next line drops the folder of authorities, so
            // only this file counts.
            curl_easy_setopt(easy, CURLOPT_CAINFO, testAnchorFile.c_str());
            curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        }
    }
    // An inactivity timeout: the transfer fails once less than a byte a
    // second has moved for the whole time.
    const std::int64_t readMillis = request->ReadTimeoutMillis().value_or(DefaultReadTimeoutMillis());
    // Rounds up to whole seconds: 1500 ms gives 2. A value of 0 becomes 1, because 0 would switch
    // the inactivity check off.
    const long seconds = std::max<long>(1, static_cast<long>((readMillis + 999) / 1000));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, seconds);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, seconds * 1000L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, task.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, task.get());
    // Progress is off by default; without this onProgress would not be called.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, task.get());

    const bool post = request->Method() == HttpMethod::POST;
    for (const auto& [name, value] : request->Headers()) {
        // Fields that would break the head are left out. For a POST the type comes from
        // ContentType() below, so one among the headers is skipped to avoid sending two.
        if (!safeHeaderField(name, value) || (post && equalsIgnoringCase(name, "Content-Type"))) {
            continue;
        }
        // The list copies the text, so the temporary string may go away.
        task->headerList = curl_slist_append(task->headerList, headerLine(name, value).c_str());
    }
    if (post) {
        if (safeHeaderField("Content-Type", request->ContentType())) {
            task->headerList = curl_slist_append(task->headerList, headerLine("Content-Type", request->ContentType()).c_str());
        }
        // A name with nothing after the colon removes the header, so libcurl does not announce a
        // large body and wait for the server's consent before sending it.
        task->headerList = curl_slist_append(task->headerList, "Expect:");
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // -1 means that there is no file to stream and the body comes from postBytes; 0 is a real
        // but empty file. When several bodies are set, the file comes before the JSON and the JSON
        // before the plain body.
        std::int64_t fileSize = -1;
        if (request->PostFile()) {
            // Streamed from the open file, never read whole into memory.
            task->postFile = std::fopen(request->PostFile()->path().c_str(), "rb");
            struct stat info {};
            if (task->postFile && ::fstat(fileno(task->postFile), &info) == 0 && S_ISREG(info.st_mode)) {
                fileSize = info.st_size;
            } else if (task->postFile) {
                std::fclose(task->postFile);
                task->postFile = nullptr;
            }
        } else if (request->PostJson()) {
            if (auto text = request->jsonService() ? request->jsonService()->stringify(*request->PostJson()) : std::nullopt) {
                task->postBytes.assign(text->begin(), text->end());
            }
        } else if (request->PostBody()) {
            task->postBytes = request->PostBody()->toNSData();
        }
        if (fileSize >= 0) {
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, onReadFile);
            curl_easy_setopt(easy, CURLOPT_READDATA, task.get());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(fileSize));
            task->countOfBytesExpectedToSend = fileSize;
        } else {
            // The explicit size lets the body contain zero bytes; otherwise libcurl would measure
            // it as a C string.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(task->postBytes.size()));
            // Never a null pointer: libcurl would then read the body from
            // standard input.
            const char* body = task->postBytes.empty() ? "" : reinterpret_cast<const char*>(task->postBytes.data());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body);
            task->countOfBytesExpectedToSend = static_cast<std::int64_t>(task->postBytes.size());
        }
    }
    // libcurl keeps only the pointer, so the list stays with the task until release.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, task->headerList);

    if (request->DownloadPath()) {
        // The body waits in the private temporary folder until the end.
        try {
            std::string pattern = UserFolders::temporaryDirectory() + "/http-download-XXXXXX";
            // mkstemp replaces the X characters inside pattern, which afterwards holds the file's
            // real name.
            int fd = ::mkstemp(pattern.data());
            if (fd < 0) {
                return rejected(promise, 0, "The temporary file of the download could not be made");
            }
            task->downloadFd = fd;
            task->downloadFile = pattern;
        } catch (const std::exception& error) {
            return rejected(promise, 0, error.what());
        }
    }

    // The task and the promise are set before add, because the driver thread may complete the
    // transfer before start has returned.
    request->setTask(task);
    request->setResponsePromise(promise);
    if (!driver_->add(request, task)) {
        // The driver is stopping and did not take the task, so its resources are freed here
        // instead of waiting for the destructor.
        task->release();
        return rejected(promise, 0, "cancelled");
    }
    return promise;
}

} // namespace Halvik
