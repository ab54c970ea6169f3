#include "Keldar/Data/EditableDocumentUploader.h"

#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"

#include <fmt/format.h>

namespace {

const char* const kUploaderChannel = "EditableDocumentUploader";

} // namespace

EditableDocumentUploader::EditableDocumentUploader(EditableDocumentPtr document) : document_(std::move(document)) {}

boost::shared_ptr<EditableDocumentUploader> EditableDocumentUploader::make(const EditableDocumentPtr& document)
{
    const boost::shared_ptr<EditableDocumentUploader> uploader(new EditableDocumentUploader(document));
    uploader->thread_ = std::thread([uploader] { uploader->run(uploader); });
    return uploader;
}

EditableDocumentUploader::~EditableDocumentUploader()
{
    // The last holder may be the thread itself, at its very end.
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            stop();
        }
    }
}

void EditableDocumentUploader::setUploadRequired()
{
    std::lock_guard<std::mutex> lock(mutex_);
    uploadRequired_ = true;
    wake_.notify_all();
}

void EditableDocumentUploader::setCleanupRequired()
{
    std::lock_guard<std::mutex> lock(mutex_);
    cleanupRequired_ = true;
    cleanupRetried_ = false;
    wake_.notify_all();
}

void EditableDocumentUploader::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quitRequired_ = true;
        wake_.notify_all();
    }
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

void EditableDocumentUploader::run(boost::shared_ptr<EditableDocumentUploader> self)
{
    EditableDocumentPtr document = document_;
    try {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!quitRequired_) {
            // A pending upload goes first: the clean-up deletes the copy,
            // so a save not yet sent would be lost with it.
            if (uploadRequired_) {
                // Cleared before the copy is read, so a save made while it
                // uploads asks again instead of being taken as sent.
                uploadRequired_ = false;
                lock.unlock();
                const bool uploaded = document->uploadIfModified();
                lock.lock();
                if (!uploaded) {
                    uploadRequired_ = true;
                    // A close notice does not cut the wait short: the
                    // retry still comes before the clean-up.
                    wake_.wait_for(lock, RetryInterval, [this] { return quitRequired_; });
                }
                continue;
            }
            if (cleanupRequired_) {
                cleanupRequired_ = false;
                lock.unlock();
                const bool cleaned = document->cleanupFile();
                lock.lock();
                if (cleaned) {
                    break;
                }
                // Kept: the copy holds changes that were not sent (a save
                // whose notice came after the close). They are sent, and the
                // clean-up is tried once more after them; refused again, it
                // waits for the next close notice.
                if (!cleanupRetried_) {
                    cleanupRetried_ = true;
                    uploadRequired_ = true;
                    cleanupRequired_ = true;
                }
                continue;
            }
            wake_.wait(lock, [this] { return quitRequired_ || cleanupRequired_ || uploadRequired_; });
        }
    } catch (...) {
        Zyr::logLastExceptionInfo(kUploaderChannel,
                                  fmt::format("Unexpected exception on uploader thread for {0}",
                                              document ? document->getFilePath() : std::string()),
                                  ZYR_LOCATION);
    }
    document.reset();
    // Released last: when this is the final reference the destructor runs
    // here and detaches the thread instead of joining itself.
    self.reset();
}
