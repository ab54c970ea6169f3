#pragma once
// EditableDocument: a checked-out, plain copy of a node's data in the
// working folder, with its policy sidecar, watched for changes that are
// uploaded as new data of the node. This is the front the node model, the
// uploader, the watcher and the user interface reach, with the class-wide
// operations; the behaviour is EditableDocumentImpl's. The editing manager
// owns a document from check-out to clean-up; any thread may call it.

#include "Keldar/Data/NodeID.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>
#include <fmt/ostream.h>

#include <iosfwd>
#include <mutex>
#include <string>

class EditingManager;
class JsonWriter;
class Node;

class EditableDocument : public boost::enable_shared_from_this<EditableDocument> {
public:
    virtual ~EditableDocument() = default;

    // The node's data copied to the path (with its sidecar) when copyData is
    // set, then the document subscribed to its node's events; empty when the
    // data could not be copied.
    static boost::shared_ptr<EditableDocument> make(const boost::shared_ptr<EditingManager>& manager,
                                                    const boost::shared_ptr<Node>& node,
                                                    const boost::filesystem::path& filePath, bool copyData);
    // Writes the node's data, decrypted, in place at the path (an editor
    // holding the file keeps it), with the sidecar unless skipPolicyFile;
    // false when the node has no data on the device, the copy could not be
    // written, or the server's policy forbids handing the node to other
    // programs.
    static bool copyNodeData(const boost::shared_ptr<Node>& node, const boost::filesystem::path& filePath,
                             bool skipPolicyFile);
    // Writes or replaces the copy's policy sidecar; nothing without a
    // server, a node policy or the reader's key derivation.
    static void writePolicyFile(const boost::shared_ptr<Node>& node, const boost::filesystem::path& copyPath);
    // The copy's path with ".velmorPolicy" appended to its file name.
    static boost::filesystem::path policyFilePathFor(const boost::filesystem::path& copyPath);
    // Held by a node-changed question from deciding to ask to the last
    // answer, so documents ask one at a time.
    static std::mutex dialogMutex;

    virtual NodeIDPtr getNodeID() const = 0;
    // The path of the checked-out copy.
    virtual std::string getFilePath() const = 0;
    // Writes the edit-index entry.
    virtual void save(JsonWriter& writer) const = 0;
    // Anything stands at the copy's path.
    virtual bool exists() const = 0;
    // The node resolves and is known to be writable.
    virtual bool isUploadable() const = 0;
    // The copy's content differs from the last checkout, refresh or upload.
    virtual bool isDocumentModified() const = 0;
    // The node's stored data differs from the last checkout, refresh or upload.
    virtual bool isNodeDataModified() const = 0;
    // Copies the node's current data over the copy and watches again.
    virtual bool updateFile() = 0;
    virtual void updateCheckoutTimeAndHash() = 0;
    virtual void updateTitle() = 0;
    virtual void startFileWatcher() = 0;
    virtual void stopFileWatcher() = 0;
    // Asks the watcher whether the editor has finished with the copy.
    virtual void checkForCleanup() = 0;
    // The copy changed on disk; the document's uploader sends it.
    virtual void notifyDocumentChanged() = 0;
    // The editor closed the copy; the document's uploader cleans up.
    virtual void notifyDocumentClosed() = 0;
    // Queues the copy as new data of the node when it differs from what was
    // checked out; false when the copy could not be read yet (the uploader
    // tries again).
    virtual bool uploadIfModified() = 0;
    // The last step after the editor closed the copy: the editing manager
    // forgets the document; false without a manager.
    virtual bool cleanupFile() = 0;
    // Removes the copy and its sidecar; false when the copy stays.
    virtual bool deleteFile() = 0;
    virtual void reattachDocument() = 0;
    virtual void subscribeToNodeEvents() = 0;
    // Ends the subscriptions, the watcher and the uploader.
    virtual void shutdown() = 0;
};

using EditableDocumentPtr = boost::shared_ptr<EditableDocument>;

// "EditableDocumnet(<id>, \"<path>\")", the path as the path type writes it.
std::ostream& operator<<(std::ostream& out, const EditableDocument& document);
// "EditableDocument(" + the document + ")", or "EditableDocument(>>empty<<)".
std::ostream& operator<<(std::ostream& out, const EditableDocumentPtr& document);

template <>
struct fmt::formatter<EditableDocument> : fmt::ostream_formatter {};
template <>
struct fmt::formatter<EditableDocumentPtr> : fmt::ostream_formatter {};
