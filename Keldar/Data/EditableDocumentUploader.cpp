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
            if (cleanupRequired_) {
                lock.unlock();
                document->cleanupFile();
                break;
            }
            if (uploadRequired_) {
                // Cleared before the copy is read, so a save made while it
                // uploads asks again instead of being taken as sent.
                uploadRequired_ = false;
                lock.unlock();
                const bool uploaded = document->uploadIfModified();
                lock.lock();
                if (!uploaded) {
                    uploadRequired_ = true;
                    wake_.wait_for(lock, RetryInterval, [this] { return quitRequired_ || cleanupRequired_; });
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
