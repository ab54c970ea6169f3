#pragma once
// EditableDocumentImpl: the behaviour of an editable document (see
// EditableDocument.h). Made by EditableDocument::make for a new checkout or
// from one edit-index entry by the editing manager.
//
// Threads: the manager (with its lock held), the watcher, the uploader
// thread and the event bus call it concurrently. The recorded hash and time
// change together under a small lock of their own, so a reader (the index
// writer) sees a matching pair; the watcher and uploader pointers are
// swapped under another and never called with it held. The node-changed
// handler runs under a try-lock of the document and the class-wide dialog
// mutex; delivered on the UI thread it moves itself to the worker pool,
// since a dialog there turns the UI loop, which may run another document's
// handler that would then wait for the dialog mutex for ever.

#include "Keldar/Data/EditableDocument.h"
#include "Ostrum/Event.h"

#include <boost/weak_ptr.hpp>

#include <cstdint>
#include <mutex>

class EditableDocumentUploader;
class JsonWrapper;

namespace Zyr::filesystem {
class FileWatcher;
}

class EditableDocumentImpl : public EditableDocument {
public:
    // From a node; the node must not be null (Zyr::NullPointerException).
    EditableDocumentImpl(const boost::shared_ptr<EditingManager>& manager, const boost::shared_ptr<Node>& node,
                         const boost::filesystem::path& filePath);
    // From an edit-index entry; an unreadable "nodeID" throws, a readable
    // one without an id leaves the id empty (reported as a failed check).
    EditableDocumentImpl(const boost::shared_ptr<EditingManager>& manager,
                         const boost::shared_ptr<JsonWrapper>& entry);
    ~EditableDocumentImpl() override;

    NodeIDPtr getNodeID() const override { return nodeID; }
    std::string getFilePath() const override { return filePath.string(); }
    void save(JsonWriter& writer) const override;
    bool exists() const override;
    bool isUploadable() const override;
    bool isDocumentModified() const override;
    bool isNodeDataModified() const override;
    bool updateFile() override;
    void updateCheckoutTimeAndHash() override;
    void updateTitle() override;
    void startFileWatcher() override;
    void stopFileWatcher() override;
    void checkForCleanup() override;
    void notifyDocumentChanged() override;
    void notifyDocumentClosed() override;
    bool uploadIfModified() override;
    bool cleanupFile() override;
    bool deleteFile() override;
    void reattachDocument() override;
    void subscribeToNodeEvents() override;
    void shutdown() override;

    // The recorded pair, read together.
    std::int64_t getCheckoutBinaryLastModifiedTime() const;
    std::string getAncestorHash() const;
    std::string getTitle() const;

private:
    void onNodeDataFileBecamePresent(const EventPtr& event);
    void onNodeDeleted(const EventPtr& event);
    void askToRefresh();
    void recordTimeAndHash(std::int64_t time, const std::string& hash);
    // This content as the last one handed to the upload queue, in the index.
    void recordUploaded(const std::string& hash);
    HandlerId handlerIdBase() const;
    void stopAll();

    const NodeIDPtr nodeID;
    const boost::filesystem::path filePath;
    boost::shared_ptr<Zyr::filesystem::FileWatcher> fileWatcher;
    std::int64_t checkoutBinaryLastModifiedTime = 0;
    std::string ancestorHash;
    std::string title;
    boost::shared_ptr<EditableDocumentUploader> uploader;
    const boost::weak_ptr<EditingManager> editingManager;
    std::mutex documentMutex;

    mutable std::mutex recordMutex_; // the time and hash pair, the title
    mutable std::mutex partsMutex_;  // the watcher and uploader pointers
};
