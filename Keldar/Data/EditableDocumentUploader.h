#pragma once
// EditableDocumentUploader: the thread that sends an edited copy and, once
// the editor closed it, cleans it up. Made with the document (held strongly
// until the thread ends); the thread starts at once and waits for a request:
// upload calls the document's uploadIfModified and, while that answers
// false, waits a second and tries again; clean-up calls cleanupFile and
// ends the thread; stop ends it. An upload asked for, or waiting for its
// retry, always runs before a clean-up, so a save followed by the editor's
// close is sent before the copy goes. A clean-up the document refuses (its
// copy holds unsent changes) leaves the thread running: the copy is
// uploaded and the clean-up tried once more.
//
// The thread holds the uploader too, so the object outlives a stop() made
// from inside the document's own calls (cleanupFile -> the editing
// manager -> the document's shutdown -> stop), which only asks; a stop()
// from any other thread asks and joins. The setters and stop() may be
// called from any thread.

#include "Keldar/Data/EditableDocument.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class EditableDocumentUploader : public boost::enable_shared_from_this<EditableDocumentUploader> {
public:
    // How long a failed upload waits before it is tried again.
    static constexpr std::chrono::milliseconds RetryInterval{1000};

    // Starts the thread.
    static boost::shared_ptr<EditableDocumentUploader> make(const EditableDocumentPtr& document);
    ~EditableDocumentUploader();
    EditableDocumentUploader(const EditableDocumentUploader&) = delete;
    EditableDocumentUploader& operator=(const EditableDocumentUploader&) = delete;

    void setUploadRequired();
    void setCleanupRequired();
    void stop();

private:
    explicit EditableDocumentUploader(EditableDocumentPtr document);
    void run(boost::shared_ptr<EditableDocumentUploader> self);

    EditableDocumentPtr document_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool uploadRequired_ = false;
    bool cleanupRequired_ = false;
    bool quitRequired_ = false;
    bool cleanupRetried_ = false; // since the last close notice
    std::thread thread_;
};

using EditableDocumentUploaderPtr = boost::shared_ptr<EditableDocumentUploader>;
