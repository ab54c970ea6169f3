#pragma once
// The application's events: life cycle, navigation and back stack, placing
// new nodes, PDF attachments, log and recovery uploads, and upload results.
// Each class is an Event whose class id is its event id; subscribers listen
// by class. Every event is immutable once made, except NavigatePath (its two
// modes, set before it is raised) and UploadFailed (its resolution
// operations). Payloads of later subsystems are held through shared
// pointers to their forward-declared classes.

#include "Keldar/Data/NodeID.h"
#include "Ostrum/Event.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

class NodeData;
class UploadQueue;
class UploadQueueItem;
class CreateOrUpdateFileResponse;
class SyncBlocker;
class ConflictResolverUserInputField;


namespace AppEvents {

// Values are given by the navigation code; both start at 0.
enum NavPathMode : std::int32_t {};
enum NavDisplayMode : std::int32_t {};

class AdditionalSyncRequested : public Event {};

// The application is going to the background; a plain event for the user
// interface.
class AppBackgrounding : public Event {};

class BackStackChanged : public Event {
public:
    BackStackChanged(NodeIDList path, bool backPossible);
    NodeIDList getPath() const { return path_; }
    bool isBackPossible() const { return backPossible_; }

private:
    const NodeIDList path_;
    const bool backPossible_;
};

class BackStackCheckpoint : public Event {
public:
    BackStackCheckpoint(NodeIDList path, std::int32_t pageNumber, bool fullscreen, std::int32_t secondPage);
    NodeIDList getPath() const { return path_; }
    std::int32_t getPageNumber() const { return pageNumber_; }
    bool isFullscreen() const { return fullscreen_; }
    std::int32_t getSecondPage() const { return secondPage_; }

private:
    const NodeIDList path_;
    const std::int32_t pageNumber_;
    const bool fullscreen_;
    const std::int32_t secondPage_;
};

// The base of the two attachment requests; never raised itself.
class BasePdfAttachmentRequest : public Event {
public:
    BasePdfAttachmentRequest(NodePtr containerNode, std::string attachmentName,
                             boost::shared_ptr<NodeData> attachmentNodeData);
    NodePtr getContainerNode() const { return containerNode_; }
    std::string getAttachmentName() const { return attachmentName_; }
    boost::shared_ptr<NodeData> getAttachmentNodeData() const { return attachmentNodeData_; }

private:
    const NodePtr containerNode_;
    const std::string attachmentName_;
    const boost::shared_ptr<NodeData> attachmentNodeData_;
};

class BecameForeground : public Event {};

class ClearBackStackSession : public Event {
public:
    explicit ClearBackStackSession(NodeIDList path);
    NodeIDList getPath() const { return path_; }

private:
    const NodeIDList path_;
};

class ConfigBecameForeground : public Event {};

class EmplaceExportedNode : public Event {
public:
    EmplaceExportedNode(NodePtr newNode, NodePtr ancestor);
    NodePtr getNewNode() const { return newNode_; }
    NodePtr getAncestor() const { return ancestor_; }

private:
    const NodePtr newNode_;
    const NodePtr ancestor_;
};

class EmplaceNewLocalFile : public Event {
public:
    using NodeSet = std::set<NodePtr>;

    // Without suggested ancestors: getSuggestedAncestors() is empty.
    explicit EmplaceNewLocalFile(NodePtr newFile);
    EmplaceNewLocalFile(NodePtr newFile, boost::shared_ptr<NodeSet> suggestedAncestors);
    NodePtr getNewFilePtr() const { return newFile_; }
    boost::shared_ptr<NodeSet> getSuggestedAncestors() const { return suggestedAncestors_; }

private:
    const NodePtr newFile_;
    const boost::shared_ptr<NodeSet> suggestedAncestors_;
};

class EmplaceNewNotebookFile : public Event {
public:
    EmplaceNewNotebookFile(NodePtr newFile, boost::shared_ptr<NodeIDList> pathToDestination, NodePtr destination);
    NodePtr getNewFilePtr() const { return newFile_; }
    boost::shared_ptr<NodeIDList> getPathToDestination() const { return pathToDestination_; }
    NodePtr getDestinationPtr() const { return destination_; }

private:
    const NodePtr newFile_;
    const boost::shared_ptr<NodeIDList> pathToDestination_;
    const NodePtr destination_;
};

class EnteringFullscreen : public Event {
public:
    explicit EnteringFullscreen(NodeIDList path);
    NodeIDList getPath() const { return path_; }

private:
    const NodeIDList path_;
};

class ExtractPdfAttachmentFinished : public Event {
public:
    ExtractPdfAttachmentFinished(boost::shared_ptr<NodeData> attachmentNodeData, bool success);
    boost::shared_ptr<NodeData> getAttachmentNodeData() const { return attachmentNodeData_; }
    bool getSuccess() const { return success_; }

private:
    const boost::shared_ptr<NodeData> attachmentNodeData_;
    const bool success_;
};

class ExtractPdfAttachmentRequested : public BasePdfAttachmentRequest {
public:
    using BasePdfAttachmentRequest::BasePdfAttachmentRequest;
};

class FinishedUploadingLogFiles : public Event {
public:
    FinishedUploadingLogFiles(std::int32_t fileCount, std::int32_t failCount);
    std::int32_t getFileCount() const { return fileCount_; }
    std::int32_t getFailCount() const { return failCount_; }

private:
    const std::int32_t fileCount_;
    const std::int32_t failCount_;
};

class FinishedUploadingRecoveryData : public Event {
public:
    explicit FinishedUploadingRecoveryData(bool succeeded);
    bool getSucceeded() const { return succeeded_; }

private:
    const bool succeeded_;
};

class GoBack : public Event {
public:
    GoBack(NodeIDList currentPath, std::int32_t currentPageNumber);
    NodeIDList getCurrentPath() const { return currentPath_; }
    std::int32_t getCurrentPageNumber() const { return currentPageNumber_; }

private:
    const NodeIDList currentPath_;
    const std::int32_t currentPageNumber_;
};

class Launch : public Event {};
class LeavingFullscreen : public Event {};
class Logout : public Event {};

// The modes are set by the raiser before raising; subscribers only read.
class NavigatePath : public Event {
public:
    NavigatePath(NodeIDList path, std::int32_t pageNumber);
    NodeIDList getPath() const { return path_; }
    std::int32_t getPageNumber() const { return pageNumber_; }
    NavPathMode getPathMode() const { return pathMode_; }
    void setPathMode(NavPathMode mode) { pathMode_ = mode; }
    NavDisplayMode getDisplayMode() const { return displayMode_; }
    void setDisplayMode(NavDisplayMode mode) { displayMode_ = mode; }

private:
    const NodeIDList path_;
    const std::int32_t pageNumber_;
    NavPathMode pathMode_{};
    NavDisplayMode displayMode_{};
};

class NeedRestart : public Event {
public:
    NeedRestart();
    explicit NeedRestart(std::string message);
    std::string getMessage() const { return message_; }

private:
    const std::string message_;
};

class NoSavedPath : public Event {};

class OpenUrlIntoApp : public Event {
public:
    explicit OpenUrlIntoApp(std::string url);
    std::string getUrl() const { return url_; }

private:
    const std::string url_;
};

class PdfAttachmentNodeEdited : public BasePdfAttachmentRequest {
public:
    using BasePdfAttachmentRequest::BasePdfAttachmentRequest;
};

class RefreshPdfAttachmentsRequested : public Event {
public:
    explicit RefreshPdfAttachmentsRequested(NodePtr containerNode);
    NodePtr getContainerNode() const { return containerNode_; }

private:
    const NodePtr containerNode_;
};

class RequestLogsUpload : public Event {};
class RequestTroubleshootingFormDataUpload : public Event {};
class RestoreBrowse : public Event {};
class RestoreConfig : public Event {};
class RestoreLogin : public Event {};

class SaveNavigatePath : public Event {
public:
    explicit SaveNavigatePath(NodeIDList path);
    NodeIDList getPath() const { return path_; }

private:
    const NodeIDList path_;
};

class SecurityPolicyChanged : public Event {};
class SyncRequested : public Event {};

// An upload the server refused, waiting for the user's decision. Its
// sync blocker holds syncs off until one resolution operation (or the
// destructor, which retries later) finishes it; the completion callable runs
// once, at the first finish. The resolution operations and the destructor
// are defined with the upload queue that they drive.
class UploadFailed : public Event {
public:
    using Completion = std::function<void()>;

    UploadFailed(boost::shared_ptr<UploadQueue> queue, boost::shared_ptr<UploadQueueItem> item,
                 boost::shared_ptr<CreateOrUpdateFileResponse> response, boost::shared_ptr<SyncBlocker> syncBlocker,
                 Completion completion)
        : queue_(std::move(queue))
        , item_(std::move(item))
        , response_(std::move(response))
        , syncBlocker_(std::move(syncBlocker))
        , completion_(std::move(completion))
    {
    }
    // Unresolved at destruction: logs a WARN and runs tryLater().
    ~UploadFailed() override;

    boost::shared_ptr<UploadQueue> getQueue() const { return queue_; }
    boost::shared_ptr<UploadQueueItem> getItem() const { return item_; }
    boost::shared_ptr<CreateOrUpdateFileResponse> getResponse() const { return response_; }
    boost::shared_ptr<SyncBlocker> getSyncBlocker() const { return syncBlocker_; }

    // Resolutions; requestSync asks for a SyncRequested once resolved.
    void tryLater();
    void useServer(bool requestSync);
    void useLocal(bool requestSync);
    void discard(bool requestSync);
    void moveTo(const NodePtr& destination, const std::string& newTitle, bool requestSync);
    void save(const std::vector<boost::shared_ptr<ConflictResolverUserInputField>>& fields);
    // The node of the item's client-side id, or empty.
    NodePtr getFailedNode();

private:
    void cleanup(bool requestSync);
    NodePtr abortUpload();

    bool actionTaken_ = false;
    const boost::shared_ptr<UploadQueue> queue_;
    const boost::shared_ptr<UploadQueueItem> item_;
    const boost::shared_ptr<CreateOrUpdateFileResponse> response_;
    const boost::shared_ptr<SyncBlocker> syncBlocker_;
    const Completion completion_;
};

class UploadSucceeded : public Event {
public:
    UploadSucceeded(boost::shared_ptr<UploadQueueItem> item, NodeIDPtr channelNodeId);
    boost::shared_ptr<UploadQueueItem> getItem() const { return item_; }
    NodeIDPtr getChannelNodeId() const { return channelNodeId_; }

private:
    const boost::shared_ptr<UploadQueueItem> item_;
    const NodeIDPtr channelNodeId_;
};

class ViewDestroyed : public Event {};

} // namespace AppEvents
