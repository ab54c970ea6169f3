#pragma once
// Node: the client's record of one item of content (a server folder or
// document, a library, a workspace, a saved search, a local document...),
// identified by its NodeID. Made from arguments, from a node object of a
// server reply (NodeJsonForm.cpp), from an index document
// (NodeIndexForm.cpp) or from its own archive (NodeArchive.cpp, class
// version 11). Always owned by a NodePtr; getHandle relies on it.
//
// Threads: only the child list (inside its manager) and the attachments
// identity are guarded; every other member is a plain value read and
// written without a lock, so one node is changed by one thread at a time.
// The class-wide signals run synchronously on the thread that emits them;
// the matching events go to the event bus for the worker pool.

#include "Keldar/Data/IconID.h"
#include "Keldar/Data/NodeID.h"
#include "Keldar/Data/NodeViewedAction.h"
#include "Ostrum/AtomicPtr.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/optional/optional.hpp>
#include <boost/scoped_ptr.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/weak_ptr.hpp>

#include <fmt/ostream.h>

#include <functional>
#include <iosfwd>
#include <string>

namespace Lucene {
class Document;
} // namespace Lucene

namespace ServerModel {
class NodeDTO;
} // namespace ServerModel

class AnnotationSpecifier;
class EditableDocument;
class ItemProgressStage;
class LuceneDocReader;
class Metadata;
class NodePolicy;
class NodeChildrenManager;
class NodeData;
class NodeDataHandle;
class Search;
class Server;

class Node : public boost::enable_shared_from_this<Node>, public HasHashCode {
public:
    // Index-document features that depend on the document version.
    enum IndexFeatures : int {
        // The nested-set fields "nsthread", "nsleft" and "nsright".
        NestedSetFields = 1,
    };

    static const std::string NODE_TYPE_FILE;
    static const std::string NODE_TYPE_FOLDER;
    // Written into every index document.
    static const long long LUCENE_DOCUMENT_VERSION;
    static const long long LUCENE_DOCUMENT_VERSION_1;
    // Index field names that the search code builds queries and sorts from.
    static const std::wstring FIELD_LUCENE_DOCUMENT_VERSION;
    static const std::wstring FIELD_CHANNEL_PARENT;
    static const std::wstring FIELD_SYNC_TIME;
    static const std::wstring FIELD_ADDED_TIME;
    static const std::wstring FIELD_FIRST_ADD;
    static const std::wstring FIELD_BINARY_LAST_MODIFIED_TIME;
    static const std::wstring FIELD_NSLEFT;
    static const std::wstring FIELD_NSRIGHT;
    static const std::wstring FIELD_NODE_ORDER;
    static const std::wstring FIELD_SORT_ASCENDING;
    static const std::wstring FIELD_SORT_DESCENDING;

    // A node was viewed (NodeID::wasViewed): the identity, how, and a text.
    static boost::signals2::signal<void(NodeIDPtr, NodeViewedAction, std::string)> nodeWasViewed;
    static boost::signals2::signal<void(NodeIDPtr)> nodeInvalidatedChildren;
    static boost::signals2::signal<void(NodeIDPtr)> nodePropertiesUpdated;

    // Emits nodeInvalidatedChildren, then raises NodeEvents::NodeInvalidatedChildren
    // for the worker pool. A notice only: no child list is touched.
    static void sendNodeIDInvalidatedChildren(const NodeIDPtr& id);
    // Emits nodePropertiesUpdated, then raises NodeEvents::NodePropertiesUpdated
    // for the worker pool.
    static void sendNodeIDPropertiesUpdated(const NodeIDPtr& id);

    // A node of that identity, title and icon id; no server.
    explicit Node(const NodeID& id, const std::string& title = std::string(),
                  const std::string& icon = std::string());
    // Read from a node object of a server reply; never fails on content.
    Node(const NodeID& id, const JsonWrapper& json, const boost::shared_ptr<Server>& server);
    // Read from a stored index document; never fails on content.
    Node(const NodeID& id, const LuceneDocReader& document, const boost::shared_ptr<Server>& server);
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    ~Node() override;

    // A deep copy through the archive under the new identity: the archived
    // members only (child list and metadata included), sourceId this node's
    // identity, and the same server.
    NodePtr copyWith(const NodeID& newId) const;

    // The hash code of the identity.
    std::uint64_t getHashCode() const override;
    const NodeID& getID() const { return *id_; }
    // A new clone on every call.
    NodeIDPtr getIDPtr() const;
    NodeIDPtr getSourceIDPtr() const { return sourceId_; }
    void setSourceIDPtr(const NodeIDPtr& sourceId) { sourceId_ = sourceId; }
    // boost::bad_weak_ptr when no NodePtr owns the node.
    NodePtr getHandle();
    boost::shared_ptr<const Node> getHandle() const;
    // Null when the server is gone or was never set.
    boost::shared_ptr<Server> getServerPtr() const;
    void setServerPtr(const boost::shared_ptr<Server>& server);

    // Equal identities; the other members do not count.
    bool operator==(const Node& other) const;
    bool equals(const NodePtr& other) const;

    const std::string& getTitle() const { return title_; }
    void setTitle(const std::string& title) { title_ = title; }
    void setDescription(const std::string& description) { description_ = description; }
    void setIcon(const std::string& icon) { icon_ = icon; }
    long long getSyncTime() const { return syncTime_; }
    long long getAddedTime() const { return addedTime_; }
    void setAddedTime(long long addedTime) { addedTime_ = addedTime; }
    bool isFirstAdd() const { return firstAdd_; }
    void setIsFirstAdd(bool firstAdd) { firstAdd_ = firstAdd; }
    long long getBinaryLastModifiedTime() const { return binaryLastModifiedTime_; }
    void setBinaryLastModifiedTime(long long time) { binaryLastModifiedTime_ = time; }
    void setNodeType(const std::string& nodeType) { nodeType_ = nodeType; }
    bool isFile() const { return nodeType_ == NODE_TYPE_FILE; }
    std::string getContentType() const { return contentType_; }
    // Also takes the content type's icon, when it has one.
    void setContentType(const std::string& contentType);
    std::string getChannelPath() const { return channelPath_; }
    void setChannelPath(const std::string& channelPath) { channelPath_ = channelPath; }
    bool isForcedSync() const { return forcedSync_; }
    const boost::shared_ptr<const Search>& getSearch() const { return search_; }
    void setSearch(const boost::shared_ptr<const Search>& search) { search_ = search; }
    int getLuceneDocumentVersion() const { return static_cast<int>(luceneDocumentVersion_); }
    std::string getState() const { return state_; }
    void setState(const std::string& state) { state_ = state; }

    // The getters of the optional members expect a value: without one they
    // report a failed check and answer 0. Ask hasChannelParent / hasNsthread
    // first.
    bool hasChannelParent() const { return static_cast<bool>(channelParent_); }
    long long getChannelParent() const;
    void setChannelParent(long long channelParent) { channelParent_ = channelParent; }
    bool hasNsthread() const { return static_cast<bool>(nsthread_); }
    bool hasNsLeft() const { return static_cast<bool>(nsleft_); }
    bool hasNsRight() const { return static_cast<bool>(nsright_); }
    long long getNsthread() const;
    long long getNsLeft() const;
    long long getNsRight() const;
    // The channel parent's node through the node factory; null without a
    // channel parent.
    NodePtr getChannelParentNode() const;

    const Metadata& getMetadata() const { return *metadata_; }
    // For a node of a live server with a data store: keeps a copy of the
    // metadata and has the index rewrite the node without merging metadata
    // (the flag is passed on). Otherwise logs an ERROR and changes nothing.
    void setMetadata(const Metadata& metadata, bool flag);

    // The node as a server node object.
    boost::shared_ptr<ServerModel::NodeDTO> writeNodeJson() const;
    // The node as an index document, version LUCENE_DOCUMENT_VERSION.
    boost::shared_ptr<Lucene::Document> createLuceneDocument() const;
    // The index's "nameLower" text of a title, as the document holds it.
    static std::wstring lowerCasedNameOf(const std::string& title);
    // True when the feature is not 0 and the version is above 0.
    static bool isIndexFeatureAvailable(int documentVersion, IndexFeatures feature);

    // The extracted text of the document, waiting to be indexed.
    void setParsedContent(const boost::shared_ptr<std::istream>& parsedContent) { parsedContent_ = parsedContent; }
    // Drops the extracted text (the index keeps its own reference).
    void minimiseSize() { parsedContent_.reset(); }

    // The node's data handle from the current data store's node data factory
    // (not the node's own server); null, with an ERROR line, when there is
    // no data store, no handle, or the factory throws (logged too).
    boost::shared_ptr<NodeDataHandle> getNodeDataHandle() const;
    // False while no data store is current; else whether the data store has
    // a record of this node's data.
    bool isNodeDataExists();
    // The handle's data; null when there is no handle.
    boost::shared_ptr<NodeData> getNodeDataPtr() const;
    // True for a node that is not a file. For a file: whether its data has
    // been processed without error, read under the data's lock; false
    // without a handle or data. A browse file's handle is only looked up,
    // not made, so that the question downloads nothing.
    bool isNodeDataReady() const;

    // Appends the child's identity to the child list unless it is listed.
    void addChild(const NodePtr& child);
    void addChild(const NodeIDPtr& child);
    // Whether the child list holds an equal identity; asks no lister.
    bool hasChild(const NodeID& child) const;

    // --- Child list: regeneration, queries and notifications (NodeChildren.cpp)
    // How a request for the child list treats a stale list; any other value
    // behaves like NoRegenerate.
    enum RegenerateMode : std::int32_t {
        // Make a stale list again on the caller's thread before answering.
        RegenerateSync = 0,
        // Post one background regeneration and answer with the current list.
        RegenerateAsync = 1,
        // Answer with the current list; no lister is asked.
        NoRegenerate = 2,
    };

    // Raises NodeEvents::NodeUpdatedChildren for the worker pool; no signal.
    static void sendNodeIDUpdatedChildren(const NodeIDPtr& id, bool changed);
    void sendNodeInvalidatedChildren();
    void sendNodePropertiesUpdated();
    void sendNodeUpdatedChildren(bool changed);

    // The manager's list after the regeneration the mode asks for; empty
    // without a manager. Listers' exceptions (but NoChildListerForType)
    // reach the caller with RegenerateSync and RegenerateAsync.
    NodeIDList getAllChildIDs(RegenerateMode mode) const;
    // Whether the listers have made the list at least once (a list read
    // from an archive or only added to has not been made).
    bool hasGeneratedChildren() const;
    bool hasChildren() const;
    // The first child, in list order, whose node the factory has and which
    // the predicate accepts; empty when none does. Lists with RegenerateSync.
    NodePtr findFirstChildWith(const std::function<bool(const NodePtr&)>& predicate);
    // Byte-for-byte, case-sensitive title match.
    NodePtr getChildWithTitle(const std::string& title);
    // The source identity when it is a server content node; the child list
    // is not involved.
    NodeIDList getPreviousVersions() const;
    bool hasPreviousVersions() const;
    // The annotation backups among the children, in list order.
    NodeIDList getPreviousAnnotationVersions() const;
    // False for a folder without listing.
    bool hasPreviousAnnotationVersions() const;
    bool isFolder() const;
    // The server content nodes and form instances among the children.
    NodeIDList getChannelChildren() const;
    bool hasChannelChildren() const;
    // Asks for a background regeneration when the list is stale.
    void regenerateChildren();
    // True when a background regeneration was posted or is pending; false
    // when the list is fresh, the class has no lister or there is no manager.
    bool regenerateChildrenIfExpiredAsync();
    // Drops the child list, as if it had never been made.
    void forgetChildren();
    // --- end of child list block

    // The MIME type of the file at the path, from the system's type
    // database (FileNames::getContentTypeForFilename); empty when unknown.
    static std::string contentTypeForFilename(const std::string& path);

    // The archive members (NodeArchive.cpp); the identity goes into the
    // construction data. Defined for the text archives only.
    template <class Archive>
    void serialize(Archive& archive, const unsigned int version);

    // ---- Presentation: icon, texts, sizes, times, annotations, type
    // predicates (NodePresentation.cpp). Read-only except setSizeBytes.

    // A marker in a server description: the text after it is the node's
    // supplementary text.
    static const std::string SHAREPOINT_FILE_INDICATOR;

    // Each parses the icon id afresh.
    IconID getIconID() const;
    unsigned int getIconSet() const;
    long long getIconServerID() const;
    std::string getIconResourceName() const;
    int getIconUnicodeValue() const;

    // The description, else a text for the node's type or content type.
    std::string getTypeDescription() const;
    // "Folder" for anything but a file; for a file its content type's
    // description, or "File".
    std::string getTypeDisplay() const;
    // The text shown beside or under the title. For a workspace folder it
    // counts the children, regenerating an expired list on this thread.
    std::string getSupplementaryText(bool withSize);
    std::string getSupplementaryText();
    std::string getSupplementaryTextNoSize();
    // The size text, "0" when unknown.
    std::string getSize() const;
    // Empty when the size is unknown.
    std::string getFormattedSize() const;
    // 0 when unknown or not a whole decimal number.
    long long getSizeBytes() const;
    void setSizeBytes(long long size);
    // Empty for time 0; local time otherwise.
    std::string getBinaryLastModifiedTimeAsString() const;
    // When the current data store downloaded the node's data, in
    // milliseconds since the epoch; 0 without a record or data store.
    long long getBinaryDownloadedTime();
    std::string getBinaryDownloadedTimeAsString();

    // The title made safe as one file name, with the node's extension.
    std::string getFileName();
    // folder / [parent hash /] file name; FileNames::PathOutsideFolder when
    // the result would not lie inside the folder.
    std::string getFileName(const std::string& folder, bool perParent);
    // "." and the extension for a file; empty for any other node.
    std::string getFileExtension();

    // The node's annotations: its server's data store's, or the local ones
    // for a local node; null when its server has no data store.
    boost::shared_ptr<AnnotationSpecifier> getAnnotationSpecifier() const;
    bool hasAnnotations() const;

    // No live server: never set, or gone.
    bool isLocalNode() const;
    bool isPdfAttachmentNode() const;
    bool isCompoundFileNode() const;
    bool isWorkspaceOrWorkspaceFolder() const;

    // ---- Status, policy and transfers (NodeStatus.cpp). The transfer
    // questions ask the application's current data store at each call and
    // answer false or null without one; any thread may ask.

    // Whether the identity is of node type T (a NodeIDConcreteType).
    template <class T>
    bool isType() const
    {
        return getID().getType() == T::type();
    }

    bool needsSync() const;
    bool isNeedsDownload() const;
    bool isNeedsUpload() const;
    bool isCurrentlyDownloading() const;
    bool isFailedToDownload() const;
    boost::shared_ptr<ItemProgressStage> getDownloadProgress() const;
    bool isCurrentlyUploading() const;
    boost::shared_ptr<ItemProgressStage> getUploadProgress() const;

    // Null when no upload is pending.
    NodeIDPtr getUploadDestination() const { return uploadDestination_; }
    // A local document is saved again, so its pending upload survives a
    // restart.
    void setUploadDestination(const NodeIDPtr& destination);
    // The upload file name, else the title.
    std::string getUploadFilename() const;
    void setUploadFilename(const std::string& uploadFilename) { uploadFilename_ = uploadFilename; }

    bool isCanEmail() const { return canEmail_; }
    bool isCanOpenIn() const { return canOpenIn_; }
    bool isCanPrint() const { return canPrint_; }
    std::string getEmailMsg() const { return emailMsg_; }
    std::string getPrintMsg() const { return printMsg_; }
    std::string getOpenInMsg() const { return openInMsg_; }

    bool isWritableDefined() const { return static_cast<bool>(writable_); }
    // For a server content node the policy's two-way-sync answer (the
    // stored value once its server is gone); otherwise the stored value.
    boost::optional<bool> getWritable() const;
    bool getWritable(bool defaultValue) const;
    boost::optional<bool> getWritableRaw() const { return writable_; }
    void setWritable(const boost::optional<bool>& writable) { writable_ = writable; }
    // The session's policy for this node; null without a live server.
    boost::shared_ptr<const NodePolicy> getPolicy() const;
    // A content node that is known not to be writable.
    bool getShowsLockIcon() const;

    // The library warning state: 0 none, 1 size unknown, 2 too large.
    int getStatus() const;
    long long getBrowseNodeNumberOfChildren() const { return numberOfChildren_; }
    void setBrowseNodeNumberOfChildren(long long count) { numberOfChildren_ = count; }
    bool hasBrowseNodeNumberOfChildren() const { return numberOfChildren_ >= 0; }
    std::string getChannelSpecificId() const { return channelSpecificId_; }

    bool hasBadgeCount() const { return static_cast<bool>(badgeGetter_); }
    // 0 without a badge function; what the function throws passes.
    int getBadgeCount() const;
    void setBadgeGetterFunction(const boost::shared_ptr<std::function<int(boost::shared_ptr<const Node>)>>& getter)
    {
        badgeGetter_ = getter;
    }

    // Null for a folder; else the node listing the PDF attachments, by
    // default this node.
    NodeIDPtr getAttachmentsNodeID() const;
    void setAttachmentsNodeID(const NodeIDPtr& id) { attachmentsNodeId_ = id; }
    // The children that are not annotation backups, regenerating an expired
    // list on this thread.
    NodeIDList getAttachments() const;
    bool hasAttachments() const;

    // ---- Document operations (NodeDocumentOperations.cpp): the node
    // decides which component does what; the components do the work. They
    // run on the caller's thread, except the background check-out.

    // Puts the file into the local document store, then into this
    // workspace (folder) or queues its upload into this folder. Whether the
    // file was stored and then placed in the workspace or handed to an
    // upload queue; a move removes the original only once its copy is
    // stored.
    bool addFile(const std::string& path, bool move);
    // Turns the file into new data of this node and sends it where the
    // node's kind requires. False when it could not be handed over; with
    // waitForQueue the upload is queued on this thread, and true means its
    // item is on disk.
    bool uploadNodeData(const std::string& path, bool move, const std::string& ancestorHash,
                        bool waitForQueue = false);
    // Sends a node whose upload failed into this folder or workspace.
    void uploadMovedNode(const NodePtr& movedNode);
    // Null without a data store or when the editing manager makes none.
    boost::shared_ptr<EditableDocument> checkoutEditableDocument(bool refresh, const std::string& oldPath);
    // The checked-out copy's path, or empty.
    std::string checkoutFileForEdit(bool refresh, const std::string& oldPath);
    // Checks out on the worker pool and raises NodeEvents::NodeCheckedout,
    // also when nothing was checked out.
    void checkoutEditableDocumentAsync(bool refresh, const std::string& oldPath);
    bool isFileAlreadyCheckedOut();
    bool isFileModified();
    // The editor closed the checked-out copy.
    void notifyDocumentClosed();
    void cleanupFile();

private:
    NodeIDPtr id_;
    NodeIDPtr sourceId_;
    NodeIDPtr uploadDestination_;
    boost::optional<long long> channelParent_;
    boost::optional<long long> nsthread_;
    boost::optional<long long> nsleft_;
    boost::optional<long long> nsright_;
    std::string channelPath_;
    std::string nodeType_;
    std::string contentType_;
    std::string title_;
    boost::optional<std::string> description_;
    std::string analyzedName_;
    long long syncTime_ = 0;
    long long addedTime_ = 0;
    bool firstAdd_ = true;
    long long binaryLastModifiedTime_ = 0;
    bool forcedSync_ = false;
    std::string icon_;
    boost::shared_ptr<std::istream> parsedContent_;
    std::string size_;
    boost::optional<bool> writable_;
    std::string uploadFilename_;
    long long numberOfChildren_ = -1;
    Zyr::AtomicPtr<NodeChildrenManager> childrenManager_;
    boost::shared_ptr<const Search> search_;
    long long nodeOrder_ = 0;
    boost::weak_ptr<Server> server_;
    boost::scoped_ptr<Metadata> metadata_;
    bool canEmail_ = true;
    bool canPrint_ = true;
    bool canOpenIn_ = true;
    std::string openInMsg_;
    std::string printMsg_;
    std::string emailMsg_;
    int status_ = 0;
    long long luceneDocumentVersion_ = 0;
    std::string channelSpecificId_;
    std::string state_;
    boost::shared_ptr<std::function<int(boost::shared_ptr<const Node>)>> badgeGetter_;
    Zyr::AtomicPtr<const NodeID> attachmentsNodeId_;
};

// Node(<identity text>, "<title>").
std::ostream& operator<<(std::ostream& out, const Node& node);
// "NodePtr(" the node ")", or "NodePtr(>>empty<<)".
std::ostream& operator<<(std::ostream& out, const NodePtr& node);

template <>
struct fmt::formatter<Node> : fmt::ostream_formatter {};
template <>
struct fmt::formatter<NodePtr> : fmt::ostream_formatter {};
