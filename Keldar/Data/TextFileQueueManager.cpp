#include "Keldar/Data/TextFileQueueManager.h"

#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/JSON/JsonFile.h"
#include "Keldar/JSON/JsonWriter.h"
#include "Keldar/Server/Server.h"
#include "Ostrum/Debug/Assert.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include <ios>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

const char* const kTextFileQueueChannel = "TextFileQueueManager";
// The one message that has always been logged on this spelling.
const char* const kClearQueueChannel = "TextQueueFileManager";

constexpr RequestPriority kQueueRequestPriority = RequestPriority::Normal;

// Answers that the same batch would get again at every attempt: a server
// error, a malformed body (400) or one too large (413). Kept, such a batch
// would be sent first each time and hold up every later phase of a sync.
bool isPermanentFailureCode(int code)
{
    return code == 500 || code == 400 || code == 413;
}

// The next entry of an open file, or none at its end. A damaged file can
// hold a value that is not an entry: like the rest of a half-written entry
// it ends the reading, and the entries before it are kept. A failing stream
// still throws, so its file stays for the next run.
JsonWrapperPtr readQueueEntry(JsonFile& reader, const Zyr::filesystem::path& openFile)
{
    try {
        return reader.readNext();
    } catch (const std::ios_base::failure&) {
        throw;
    } catch (const std::runtime_error& e) {
        ZYR_WARN(kTextFileQueueChannel, "Stopped reading {0} at a value that is not an entry: {1}", openFile.string(),
                 e.what());
        return {};
    }
}

} // namespace

TextFileQueueManager::TextFileQueueManager(const boost::shared_ptr<DataStore>& dataStore,
                                           const Zyr::filesystem::path& folder, const std::string& arrayKey)
    : HasDataStoreRef(dataStore), openPath_(folder / "Open"), queuePath_(folder / "Queue"), arrayKey_(arrayKey)
{
    ensureFolders();
    scan();
}

TextFileQueueManager::~TextFileQueueManager() = default;

void TextFileQueueManager::transientFailure() {}

void TextFileQueueManager::permanentFailure(const Zyr::filesystem::path& /*batch*/) {}

void TextFileQueueManager::scan()
{
    for (boost::filesystem::directory_iterator it(queuePath_), end; it != end; ++it) {
        ++pending_;
    }
    std::vector<Zyr::filesystem::path> openFiles;
    for (boost::filesystem::directory_iterator it(openPath_), end; it != end; ++it) {
        openFiles.push_back(it->path());
    }
    for (const auto& openFile : openFiles) {
        processAndEnqueue(openFile, JsonWrapperPtr());
    }
}

void TextFileQueueManager::ensureFolders()
{
    boost::system::error_code ignored;
    if (boost::filesystem::status(queuePath_, ignored).type() == boost::filesystem::file_not_found) {
        // Removed from outside with every batch in it.
        pending_ = 0;
    }
    Zyr::filesystem::create_private_directories(openPath_);
    Zyr::filesystem::create_private_directories(queuePath_);
}

void TextFileQueueManager::processAndEnqueue(const Zyr::filesystem::path& openFile, const JsonWrapperPtr& extra)
{
    try {
        JsonFile reader(openFile, Zyr::Crypto::KeyType::NodeState);
        JsonWrapperPtr entry = readQueueEntry(reader, openFile);
        if (!entry && !extra) {
            Zyr::filesystem::remove(openFile);
            return;
        }
        // The entries go from the open file into the batch one at a time: a
        // run's acknowledgements never stand in memory all at once, nor the
        // batch's text.
        const JsonObject members = extra ? extra->getRawObjectCopy() : JsonObject();
        const auto next = [&](JsonObject& out) {
            if (!entry) {
                return false;
            }
            out = std::move(entry->getRawObject());
            entry = readQueueEntry(reader, openFile);
            return true;
        };
        const Zyr::filesystem::path batchPath = queuePath_ / openFile.filename();
        const bool replacing = boost::filesystem::exists(batchPath);
        LocalStorage().openWrite(Zyr::Crypto::KeyType::Default, batchPath, [&](OutputStreamPtr stream) {
            JsonWriter::streamObjectWithArray(stream->get(), members, arrayKey_, next);
        });
        if (!replacing) {
            ++pending_;
        }
        Zyr::filesystem::remove(openFile);
    } catch (...) {
        ZYR_LOG_EXCEPTION(kTextFileQueueChannel, "Exception in processAndEnqueue");
        throw;
    }
}

void TextFileQueueManager::sendQueue()
{
    if (currentRequest_.get()) {
        return;
    }
    if (!boost::filesystem::exists(boost::filesystem::status(queuePath_))) {
        ZYR_WARN(kTextFileQueueChannel, "queuePath {0} does not exist.", queuePath_.string());
        return;
    }
    boost::filesystem::directory_iterator first(queuePath_);
    if (first == boost::filesystem::directory_iterator()) {
        queueEmptied();
        return;
    }
    const boost::shared_ptr<Server> server = getServer();
    if (!server) {
        return;
    }
    if (!server->isOnline()) {
        transientFailure();
        return;
    }
    const Zyr::filesystem::path batch = first->path();

    const RequestPtr request = makeRequest();
    if (!request) {
        // The session went away since it was asked.
        return;
    }
    // Claimed before it can be sent, so a second caller backs off and a
    // failure reported at once finds its request in the slot.
    if (!currentRequest_.compareAndSet(RequestPtr(), request)) {
        return;
    }
    try {
        const boost::weak_ptr<TextFileQueueManager> weakSelf = shared_from_this();
        {
            std::lock_guard<std::mutex> lock(connectionsMutex_);
            successConnection_ = request->getSignals().success.connect([weakSelf, batch](const RequestPtr& done) {
                if (const auto self = weakSelf.lock()) {
                    self->requestSucceeded(done, batch);
                }
            });
            failureConnection_ = request->getSignals().failure.connect([weakSelf](const RequestPtr& failed) {
                if (const auto self = weakSelf.lock()) {
                    self->requestFailed(failed);
                }
            });
        }
        request->setScrambledPostDataFile(batch, Request::JsonPostData(), false);
        request->enqueue(kQueueRequestPriority);
    } catch (...) {
        currentRequest_.compareAndSet(request, RequestPtr());
        throw;
    }
}

void TextFileQueueManager::abandonRequestInFlight()
{
    {
        std::lock_guard<std::mutex> lock(connectionsMutex_);
        successConnection_.disconnect();
        failureConnection_.disconnect();
    }
    if (const RequestPtr abandoned = currentRequest_.get()) {
        ZYR_WARN(kTextFileQueueChannel, "No longer waiting for {0}", abandoned);
        currentRequest_.compareAndSet(abandoned, RequestPtr());
    }
}

void TextFileQueueManager::requestSucceeded(const RequestPtr& request, const Zyr::filesystem::path& batch)
{
    Zyr::Assert(BOOST_CURRENT_FUNCTION, __FILE__, __LINE__, "request == currentRequest.get()",
                request == currentRequest_.get());
    Zyr::Assert(BOOST_CURRENT_FUNCTION, __FILE__, __LINE__, "file.parent_path() == queuePath",
                batch.parent_path() == queuePath_);
    removeBatch(batch);
    currentRequest_.compareAndSet(request, RequestPtr());
    sendQueue();
}

void TextFileQueueManager::requestFailed(const RequestPtr& request)
{
    const RequestPtr current = currentRequest_.get();
    Zyr::Assert(BOOST_CURRENT_FUNCTION, __FILE__, __LINE__, "request && request == current",
                request && request == current);
    if (!request || request != current) {
        return;
    }
    const int code = request->getHttpResponseCode();
    const Zyr::filesystem::path body = request->getScrambledPostDataFile();
    try {
        if (isPermanentFailureCode(code) && !body.empty()) {
            ZYR_ERROR(kTextFileQueueChannel, "Considering {2} failure in {0} while sending {1} to be permanent",
                      request, body.string(), code);
            permanentFailure(body);
            // Unless the subclass discarded the batch, which settled the
            // count and the slot itself (a send it started since holds the
            // slot now).
            if (currentRequest_.compareAndSet(request, RequestPtr())) {
                boost::system::error_code ignored;
                if (!boost::filesystem::exists(body, ignored)) {
                    --pending_;
                }
            }
        } else {
            // The batch stays; the queue is free before the subclass hears,
            // so a send it starts at once is not refused.
            currentRequest_.compareAndSet(request, RequestPtr());
            transientFailure();
        }
    } catch (...) {
        currentRequest_.compareAndSet(request, RequestPtr());
        throw;
    }
}

void TextFileQueueManager::discardFailedBatch(const Zyr::filesystem::path& batch)
{
    boost::system::error_code ignored;
    if (boost::filesystem::remove(batch, ignored)) {
        --pending_;
    }
    currentRequest_.reset();
}

bool TextFileQueueManager::empty() const
{
    bool queueEmpty = true;
    try {
        queueEmpty = boost::filesystem::is_empty(queuePath_);
    } catch (const std::exception&) {
        ZYR_WARN(kTextFileQueueChannel, "Unexpected failure checking empty state of queue path");
        queueEmpty = true;
    }
    const std::int64_t pending = pending_.load();
    Zyr::Assert(BOOST_CURRENT_FUNCTION, __FILE__, __LINE__, "pending == 0 || !queueEmpty",
                pending == 0 || !queueEmpty);
    return queueEmpty;
}

Zyr::filesystem::path TextFileQueueManager::getOpenPath() const
{
    return openPath_;
}

void TextFileQueueManager::clearQueue()
{
    clearQueueExcept({});
}

void TextFileQueueManager::clearQueueExcept(const Zyr::filesystem::path& openFile)
{
    const Zyr::filesystem::path kept = openFile.empty() ? Zyr::filesystem::path() : queuePath_ / openFile.filename();
    try {
        std::vector<Zyr::filesystem::path> entries;
        for (boost::filesystem::directory_iterator it(queuePath_), end; it != end; ++it) {
            if (it->path() != kept) {
                entries.push_back(it->path());
            }
        }
        for (const auto& entry : entries) {
            if (Zyr::filesystem::remove_all(entry) > 0) {
                --pending_;
            }
        }
    } catch (...) {
        ZYR_LOG_EXCEPTION(kClearQueueChannel, "Exception in clearQueue");
    }
}

void TextFileQueueManager::removeBatch(const Zyr::filesystem::path& batch)
{
    if (Zyr::filesystem::remove(batch)) {
        --pending_;
    }
}
