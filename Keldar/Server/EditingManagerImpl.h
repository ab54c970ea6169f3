#pragma once
// EditingManagerImpl: the behaviour of the editing manager (see
// EditingManager.h). Two maps by node id under one plain mutex: the
// documents being tracked, and those read from the index and not yet
// re-attached. Operations that hold the lock use the internal forms that
// expect it held; the lock is released before anything that may re-enter
// the manager or wait for a document's uploader thread (a document's
// shutdown, checkForCleanup).
//
// No two tracked documents share a copy: a check-out whose usual path is
// another document's takes a folder of its own, and never writes over it.
//
// The index "index.json" is replaced as a whole by a finished temporary
// file, so a failed save leaves the previous index as it was. A failed load
// removes the unreadable index. Entries whose path does not lie inside the
// working folder (links resolved) or is itself a link are not loaded.

#include "Keldar/Data/NodeIDCollections.h"
#include "Keldar/Server/EditingManager.h"

#include <boost/filesystem/path.hpp>

#include <map>
#include <mutex>

class EditingManagerImpl : public EditingManager {
public:
    explicit EditingManagerImpl(const boost::shared_ptr<DataStore>& dataStore);

    void init() override;
    // The store's end: every tracked document ends its watcher, uploader
    // and event subscriptions; the copies and the index stay as they are.
    void shutdown() override;

    boost::shared_ptr<EditableDocument> checkoutDocument(const boost::shared_ptr<Node>& node, bool refresh,
                                                         const std::string& oldPath) override;
    bool isDocumentCheckedOut(const boost::shared_ptr<Node>& node) override;
    bool isDocumentModified(const boost::shared_ptr<Node>& node) override;
    bool cleanupDocument(const NodeIDPtr& id) override;
    void reattachDocument(const NodeIDPtr& id) override;
    std::vector<boost::shared_ptr<EditableDocument>> getUnattachedDocuments() override;
    void cleanupAllDocuments() override;
    int getDocumentEditCount() override;
    void load() override;
    void save() override;

    const boost::filesystem::path& getWorkingFolder() const { return workingFolder; }

    // Lock held by the caller.
    boost::shared_ptr<EditableDocument> getExistingEditableDocument(const NodeIDPtr& id, SearchMode mode) const;
    void removeExistingEditableDocument(const NodeIDPtr& id);

private:
    using EditMap = std::map<NodeIDPtr, boost::shared_ptr<EditableDocument>, NodeIDPtrComparer>;

    // Lock held. The tracked document's path; else the usual path, or, when
    // another document holds that, one in a folder named by the node's id.
    boost::filesystem::path copyPathFor(const boost::shared_ptr<Node>& node) const;
    bool isHeldByAnotherDocument(const boost::filesystem::path& path, const NodeIDPtr& id) const;
    bool isInsideWorkingFolder(const boost::filesystem::path& path) const;
    void saveLocked();
    void loadLocked();

    const boost::filesystem::path workingFolder;
    EditMap currentEditMap;
    EditMap previousEditMap;
    mutable std::mutex mutex;
};
