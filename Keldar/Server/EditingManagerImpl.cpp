/*
 * Hands out one editable copy per node and keeps the record of these copies in step with the disk.
 * A check-out picks a path, makes or reuses the document, enters it in currentEditMap and rewrites
 * the index; a cleanup deletes the copy, drops the document from both maps and rewrites the index
 * again. load fills both maps, so saving needs currentEditMap alone, while previousEditMap marks
 * what still waits for reattachDocument. The path and lookup helpers and the methods ending in
 * Locked expect the caller to hold the mutex, which one thread must not take twice.
 */
#include "Keldar/Server/EditingManagerImpl.h"
#include "Ostrum/FileSystem.h"

#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/EditableDocument.h"
#include "Keldar/Data/EditableDocumentImpl.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeData/NodeDataHandle.h"
#include "Keldar/JSON/JsonFile.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/JSON/JsonWriter.h"
#include "Ostrum/CopyDir.h"
#include "Ostrum/Debug/Assert.h"
#include "Ostrum/Debug/Channel.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/FileNames.h"

#include <boost/exception/diagnostic_information.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <boost/throw_exception.hpp>

namespace fs = boost::filesystem;

namespace {

const char* const kEditingManagerChannel = "EditingManager";

// Runs in the constructor's initialiser list, so a folder that cannot be made or restricted throws
// before a manager exists. A folder that is already there is accepted and gets its permissions set
// again.
fs::path makeEditingWorkingFolder(const boost::shared_ptr<DataStore>& dataStore)
{
    const fs::path folder = dataStore->getBasePath() / EditingManager::cs_working_folder;
    fs::create_directories(folder);
    fs::permissions(folder, fs::owner_all);
    return folder;
}

bool editingPathExists(const fs::path& path)
{
    // Links are followed, so a link whose target is gone counts as absent. A path that cannot be
    // examined gives false rather than an exception.
    boost::system::error_code error;
    const fs::file_status status = fs::status(path, error);
    return !error && status.type() != fs::file_not_found && status.type() != fs::status_error;
}

// Tracked but neither written to the index nor counted: the node is gone
// or known to be read-only.
bool editingNodeIsEditable(const NodeIDPtr& id)
{
    // A null id gives a null node and so false. A node whose writability is not defined counts as
    // editable.
    const NodePtr node = id ? id->getNode() : NodePtr();
    return node && (!node->isWritableDefined() || node->getWritable(true));
}

void removeBadEditingIndex(const fs::path& index)
{
    // This runs inside load's catch handlers, so a failure goes into a code and the log; an
    // exception here would leave load.
    boost::system::error_code error;
    fs::remove(index, error);
    if (error) {
        ZYR_WARN(kEditingManagerChannel, "Unable to remove bad index files because of error: {0}", error.message());
    }
}

} // namespace

EditingManagerPtr EditingManager::make(const boost::shared_ptr<DataStore>& dataStore)
{
    // checkoutDocument and loadLocked call shared_from_this, which needs a manager owned by a
    // shared_ptr.
    return boost::make_shared<EditingManagerImpl>(dataStore);
}

EditingManagerImpl::EditingManagerImpl(const boost::shared_ptr<DataStore>& dataStore)
    : workingFolder(makeEditingWorkingFolder(dataStore))
{
}

void EditingManagerImpl::init()
{
    // The index is read by load, once every component is registered.
    Zyr::Component::init();
}

void EditingManagerImpl::shutdown()
{
    // A document's uploader thread holds it: without this, a logout would
    // leave it answering the next session's events for the same node.
    std::vector<EditableDocumentPtr> documents;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A document read from the index and not yet re-attached is in both maps, so it is listed,
        // and shut down, twice.
        for (const EditMap* map : {&currentEditMap, &previousEditMap}) {
            for (const auto& entry : *map) {
                documents.push_back(entry.second);
            }
        }
    }
    // Outside the lock: shutting down joins the uploader, which may wait for it.
    for (const EditableDocumentPtr& document : documents) {
        document->shutdown();
    }
    Zyr::Component::shutdown();
}

fs::path EditingManagerImpl::copyPathFor(const NodePtr& node) const
{
    const NodeIDPtr id = node->getIDPtr();
    // A tracked document keeps the path it was given, even if getFileName would now produce
    // another one.
    if (const EditableDocumentPtr tracked = getExistingEditableDocument(id, SearchMode::PreviousThenCurrent)) {
        return fs::path(tracked->getFilePath());
    }
    const fs::path usual(node->getFileName(workingFolder.string(), true));
    if (!isHeldByAnotherDocument(usual, id)) {
        return usual;
    }
    // Titles that map to one name ("Q1:Q2.txt" and "Q1_Q2.txt", "Budget" and
    // "Budget.txt" under one parent): the later document keeps its name in a
    // folder of its own. Parent folders are named by decimal hashes, so an id
    // text cannot meet one of them.
    return FileNames::pathInsideFolder(FileNames::pathInsideFolder(workingFolder, FileNames::makeSafeFileName(id->toString())),
                                       usual.filename().string());
}

bool EditingManagerImpl::isHeldByAnotherDocument(const fs::path& path, const NodeIDPtr& id) const
{
    for (const EditMap* map : {&currentEditMap, &previousEditMap}) {
        for (const auto& [heldBy, document] : *map) {
            // Ids are compared by value, which passes over the node's own entry. Paths are
            // compared as normalised text, so "w/./a.txt" equals "w/a.txt" without a look at the
            // disk; links are not resolved.
            if (!(*heldBy == *id) && fs::path(document->getFilePath()).lexically_normal() == path.lexically_normal()) {
                return true;
            }
        }
    }
    return false;
}

EditableDocumentPtr EditingManagerImpl::checkoutDocument(const NodePtr& node, bool refresh, const std::string& oldPath)
{
    ZYR_ASSERT(node);
    if (!node) {
        BOOST_THROW_EXCEPTION(Zyr::NotInitialized());
    }
    // Held from the lookup to the save, so two threads checking out the same node end up with one
    // document. A folder node with an empty oldPath takes the second branch like any other node.
    std::lock_guard<std::mutex> lock(mutex);
    const NodeIDPtr id = node->getIDPtr();
    const EditableDocumentPtr existing = getExistingEditableDocument(id, SearchMode::CurrentOnly);
    const fs::path copyPath = copyPathFor(node);

    EditableDocumentPtr document;
    if (node->isFolder() && !oldPath.empty()) {
        // Without refresh a copy already on disk is kept, so that oldPath's content does not
        // overwrite changes made in it.
        if (refresh || !editingPathExists(copyPath)) {
            Zyr::filesystem::create_private_directories(copyPath.parent_path());
            Zyr::filesystem::copyDir(oldPath, copyPath);
        }
        if (existing) {
            saveLocked();
            return existing;
        }
        document = EditableDocument::make(shared_from_this(), node, copyPath, false);
    } else {
        if (existing) {
            if (refresh) {
                existing->updateFile();
            }
            saveLocked();
            return existing;
        }
        document = EditableDocument::make(shared_from_this(), node, copyPath, true);
        // Nothing has been tracked or saved yet, so a null result leaves the maps and the index as
        // they were.
        if (!document) {
            return document;
        }
    }
    // Has to come before saveLocked, which writes what this map holds; otherwise the index would
    // lack the new document until the next save.
    currentEditMap[id] = document;
    if (document->isUploadable()) {
        document->startFileWatcher();
    }
    saveLocked();
    return document;
}

bool EditingManagerImpl::isDocumentCheckedOut(const NodePtr& node)
{
    if (!node) {
        BOOST_THROW_EXCEPTION(Zyr::NotInitialized());
    }
    fs::path copyPath;
    {
        // The lock covers the map lookups in copyPathFor. The disk is examined after its release.
        std::lock_guard<std::mutex> lock(mutex);
        copyPath = copyPathFor(node);
    }
    return editingPathExists(copyPath);
}

bool EditingManagerImpl::isDocumentModified(const NodePtr& node)
{
    if (!node) {
        BOOST_THROW_EXCEPTION(Zyr::NotInitialized());
    }
    // Takes the mutex itself, so it has to run before the block below locks it. No copy on disk
    // means not modified.
    if (!isDocumentCheckedOut(node)) {
        return false;
    }
    EditableDocumentPtr document;
    fs::path copyPath;
    {
        std::lock_guard<std::mutex> lock(mutex);
        document = getExistingEditableDocument(node->getIDPtr(), SearchMode::CurrentOnly);
        copyPath = copyPathFor(node);
    }
    if (document) {
        return document->isDocumentModified();
    }
    // A copy nobody tracks (after cleanupAllDocuments or a failed removal):
    // compared with the node's stored data, and left as it is.
    const boost::shared_ptr<NodeDataHandle> handle = node->getNodeDataHandle();
    const boost::optional<std::string> stored = handle ? handle->getInfo().getDataHash() : boost::none;
    // With no stored hash to compare against, the copy counts as modified.
    if (!stored) {
        return true;
    }
    return LocalStorage().hashOfFile(copyPath, Zyr::Crypto::KeyType::Unencrypted) != *stored;
}

bool EditingManagerImpl::cleanupDocument(const NodeIDPtr& id)
{
    if (!id) {
        BOOST_THROW_EXCEPTION(Zyr::NotInitialized());
    }
    std::unique_lock<std::mutex> lock(mutex);
    // This pointer keeps the document alive once both maps have dropped it, so that shutdown can
    // still be called at the end.
    const EditableDocumentPtr document = getExistingEditableDocument(id, SearchMode::PreviousThenCurrent);
    if (!document) {
        ZYR_ERROR(kEditingManagerChannel, "{0} was not in the previousEditMap or currentEditMap, nothing to cleanup",
                  id);
        // An id that is not tracked counts as done, so a repeated cleanup also gives true.
        return true;
    }
    // A copy that differs from what was last sent holds the user's unsent
    // work: it stays tracked (and in the index), for its upload or for the
    // recovery offered at the next start.
    if (document->exists() && document->isDocumentModified()) {
        ZYR_WARN(kEditingManagerChannel, "Not removing {0}: it has changes that were not uploaded", document);
        return false;
    }
    // A copy left behind by a failed deletion is no longer tracked; isDocumentModified then
    // compares it with the node's stored hash.
    if (!document->deleteFile()) {
        ZYR_WARN(kEditingManagerChannel, "Unable to delete {0}, cleaning up anyway", document);
    }
    removeExistingEditableDocument(id);
    // Shutting down joins the uploader thread, which may wait for this lock.
    lock.unlock();
    document->shutdown();
    return true;
}

void EditingManagerImpl::reattachDocument(const NodeIDPtr& id)
{
    if (!id) {
        BOOST_THROW_EXCEPTION(Zyr::NotInitialized());
    }
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = previousEditMap.find(id);
    if (found == previousEditMap.end()) {
        return;
    }
    // Copied out first, because the erase destroys the map entry that holds it.
    const EditableDocumentPtr document = found->second;
    previousEditMap.erase(found);
    currentEditMap[id] = document;
    if (document->isUploadable()) {
        document->startFileWatcher();
        // Edits made while the program was not running.
        document->notifyDocumentChanged();
    }
    saveLocked();
}

std::vector<EditableDocumentPtr> EditingManagerImpl::getUnattachedDocuments()
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<EditableDocumentPtr> documents;
    for (const auto& entry : previousEditMap) {
        documents.push_back(entry.second);
    }
    return documents;
}

void EditingManagerImpl::cleanupAllDocuments()
{
    std::lock_guard<std::mutex> lock(mutex);
    currentEditMap.clear();
    saveLocked();
}

int EditingManagerImpl::getDocumentEditCount()
{
    // checkForCleanup can come back into cleanupDocument, which takes the mutex and erases from
    // the map. Calling it from a loop over currentEditMap with the lock held would deadlock, hence
    // the copied list.
    std::vector<EditableDocumentPtr> documents;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& entry : currentEditMap) {
            documents.push_back(entry.second);
        }
    }
    // A document whose editor has finished cleans itself up through this
    // manager.
    for (const EditableDocumentPtr& document : documents) {
        document->checkForCleanup();
    }
    std::lock_guard<std::mutex> lock(mutex);
    // Counted afresh from the map, not from the list above: of three documents, where one cleans
    // itself up and one belongs to a read-only node, the result is 1.
    int count = 0;
    for (const auto& entry : currentEditMap) {
        if (editingNodeIsEditable(entry.first)) {
            ++count;
        }
    }
    return count;
}

EditableDocumentPtr EditingManagerImpl::getExistingEditableDocument(const NodeIDPtr& id, SearchMode mode) const
{
    // A miss gives a null pointer and adds no entry.
    const auto lookIn = [&id](const EditMap& map) {
        const auto found = map.find(id);
        return found == map.end() ? EditableDocumentPtr() : found->second;
    };
    switch (mode) {
    case SearchMode::PreviousOnly:
        return lookIn(previousEditMap);
    case SearchMode::CurrentOnly:
        return lookIn(currentEditMap);
    default:
        if (EditableDocumentPtr document = lookIn(previousEditMap)) {
            return document;
        }
        return lookIn(currentEditMap);
    }
}

void EditingManagerImpl::removeExistingEditableDocument(const NodeIDPtr& id)
{
    // load enters a document in both maps, so both are erased; an id that is absent from one of
    // them does no harm.
    previousEditMap.erase(id);
    currentEditMap.erase(id);
    saveLocked();
}

void EditingManagerImpl::save()
{
    std::lock_guard<std::mutex> lock(mutex);
    saveLocked();
}

void EditingManagerImpl::saveLocked()
{
    // Errors are logged and not passed on, so a check-out or cleanup still completes when the
    // index cannot be written. The next save writes the whole list again.
    try {
        JsonArray nodes;
        for (const auto& entry : currentEditMap) {
            // Left out of the index but kept in the map, so the document is listed again by a
            // later save if its node has become editable.
            if (!editingNodeIsEditable(entry.first)) {
                continue;
            }
            JsonWriter documentWriter;
            entry.second->save(documentWriter);
            nodes.push_back(documentWriter.getObject());
        }
        JsonWriter writer;
        writer.write("nodes", nodes);
        const JsonObject object = writer.getObject();
        // A finished temporary file replaces the index: a failure leaves the
        // previous index, and with it every document's record, intact.
        LocalStorage().openWrite(Zyr::Crypto::KeyType::Unencrypted, workingFolder / cs_index_txt,
                                 [object](const OutputStreamPtr& output) {
                                     JsonWriter indexWriter;
                                     indexWriter.getObject() = object;
                                     indexWriter.writeToStream(output->get());
                                 });
    } catch (const boost::exception& e) {
        // This handler stands before the one for std::exception because an exception thrown with
        // BOOST_THROW_EXCEPTION can match both, and here its diagnostic details reach the log.
        Zyr::logLastExceptionInfo(
            kEditingManagerChannel,
            fmt::format("boost::exception while attempting to save editing manager index: {0}",
                        boost::diagnostic_information(e)),
            ZYR_LOCATION);
    } catch (const std::exception& e) {
        ZYR_ERROR(kEditingManagerChannel, "Unexpected exception while attemping to save editing manager index: {0}",
                  e.what());
    }
}

void EditingManagerImpl::load()
{
    std::lock_guard<std::mutex> lock(mutex);
    const fs::path index = workingFolder / cs_index_txt;
    if (!editingPathExists(index)) {
        return;
    }
    try {
        // Can throw midway: if two good entries are followed by one that is not an object, the two
        // stay in both maps while the index file is removed, and the next save writes them again.
        loadLocked();
    } catch (const boost::exception& e) {
        Zyr::logLastExceptionInfo(
            kEditingManagerChannel,
            fmt::format("boost::exception while attempting to load editing manager index: {0}",
                        boost::diagnostic_information(e)),
            ZYR_LOCATION);
        removeBadEditingIndex(index);
    } catch (const std::exception& e) {
        ZYR_ERROR(kEditingManagerChannel, "Unexpected exception while attemping to load editing manager index: {0}",
                  e.what());
        removeBadEditingIndex(index);
    }
}

void EditingManagerImpl::loadLocked()
{
    JsonFile file(LocalStorage().openRead(workingFolder / cs_index_txt, Zyr::Crypto::KeyType::Unencrypted));
    const JsonWrapperPtr root = file.readNext();
    if (!root) {
        BOOST_THROW_EXCEPTION(Zyr::NullPointerException());
    }
    const JsonArray nodes = root->read<JsonArray>("nodes");
    const EditingManagerPtr self = shared_from_this();
    for (const JsonValue& element : nodes) {
        if (!element.is_object()) {
            BOOST_THROW_EXCEPTION(std::invalid_argument("An edit index entry is not an object"));
        }
        const EditableDocumentPtr document = boost::make_shared<EditableDocumentImpl>(self, JsonWrapper::make(element));
        const NodeIDPtr id = document->getNodeID();
        // An entry without a node id, or whose copy is gone, is passed over, whereas a malformed
        // one ends the whole load. The next save no longer lists it.
        if (!id || !document->exists()) {
            continue;
        }
        // The index is plain text: an entry may only name a copy of this
        // folder, since its file is uploaded and later deleted.
        if (!isInsideWorkingFolder(document->getFilePath())) {
            ZYR_ERROR(kEditingManagerChannel, "Skipping edit index entry {0}: its copy is not inside {1}", document,
                      workingFolder.string());
            continue;
        }
        // currentEditMap keeps the entry in the index at the next save; previousEditMap offers it
        // through getUnattachedDocuments until it is re-attached or cleaned up.
        previousEditMap[id] = document;
        currentEditMap[id] = document;
    }
}

bool EditingManagerImpl::isInsideWorkingFolder(const fs::path& path) const
{
    boost::system::error_code error;
    // Looks at the path itself and not at a link's target; canonical below would resolve the link
    // and hide it. A missing path sets the error and gives false as well.
    if (fs::symlink_status(path, error).type() == fs::symlink_file || error) {
        return false;
    }
    const fs::path folder = fs::canonical(workingFolder, error);
    if (error) {
        return false;
    }
    const fs::path resolved = fs::canonical(path, error);
    if (error) {
        return false;
    }
    // Compared part by part, not as text: "/d/WorkingFolder2/a.txt" begins with the text
    // "/d/WorkingFolder" but differs in its third part, "WorkingFolder2".
    auto inFolder = folder.begin();
    auto inPath = resolved.begin();
    for (; inFolder != folder.end(); ++inFolder, ++inPath) {
        if (inPath == resolved.end() || *inPath != *inFolder) {
            return false;
        }
    }
    // The working folder itself matches every part and has none left, so it does not count as
    // inside.
    return inPath != resolved.end();
}
