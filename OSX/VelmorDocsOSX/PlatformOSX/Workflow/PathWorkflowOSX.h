#pragma once
// PathWorkflowOSX: the browse workflow of this platform. The user interface
// follows the core's events on the event bus rather than this class, so it
// shows nothing and searches nothing; a first sync that the browse state
// hands over for confirmation is accepted at once, whatever its size.

#include "Keldar/Workflow/PathWorkflow.h"

namespace ServerStatus {
class SyncStatusChanged;
} // namespace ServerStatus

class PathWorkflowOSX : public PathWorkflow {
public:
    void display(boost::shared_ptr<AppEvents::NavigatePath> event) override;
    void displayMenu(boost::shared_ptr<Node> node) override;
    void reset() override;
    // Accepts; an empty pointer fails the null-pointer check.
    void confirmSync(boost::shared_ptr<ConfirmSync> event, bool at3GThreshold, bool exceedsAvailableSpace) override;
    void closeFrom(const NodeID& id) override;
    void presentPlaceBrowserFor(boost::shared_ptr<Node> node, boost::shared_ptr<NodeSet> ancestors,
                                AppEvents::NavDisplayMode displayMode) override;
    void presentSyncIssue(boost::shared_ptr<AppEvents::UploadFailed> event) override;
    void notifySwapAvailable(NodeIDPtr localId, NodeIDPtr serverId) override;
    // No search node, audit entry or term: the screens search for
    // themselves.
    void performSearch(const std::wstring& query, boost::shared_ptr<Node> context) override;
    void performSearch(const std::wstring& query) override;
    using PathWorkflow::performSearch;
    void handleSearchResultsDisplay(const NodeID& searchId, boost::shared_ptr<Node> context) override;
    void handleSearchResultsDisplay(const NodeID& searchId) override;
    void close(boost::shared_ptr<NodeIDList> path) override;
    void closeAll() override;
    void menuBack() override;

    // No code of the system calls these.
    virtual bool showsInMenu(const NodeID& id);
    virtual void displayOfflineStatus();
    virtual void displayOnlineStatus();
    virtual void syncStatusChanged(const ServerStatus::SyncStatusChanged& event);
};
