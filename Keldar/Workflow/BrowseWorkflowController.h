#pragma once
// BrowseWorkflowController: the state class of the browse state of the
// application's workflow machine. While a signed-in user browses, it is
// bound to that server: it handles the events that matter in the browse
// state on the UI thread, asks the data store's SyncController for syncs
// (on entry, when the server comes online, on request, after changes on the
// server), accepts a first sync at once or hands it to the platform when it
// is large or does not fit, keeps the browse path and tells its
// BrowseWorkflow what to show. It decides; the workflow shows.
//
// The machine builds it once and drives it from its own thread: event()
// binds it to the server of a data store that became available, entry()
// subscribes, exit() unsubscribes and unbinds. Handlers run on the UI
// thread in posting order; requestSync may come from any thread. The server
// and the path are AtomicPtr slots: readers take a copy, writers replace it
// whole; no lock is held while calling out.

#include "Keldar/Data/NodeID.h"
#include "Keldar/Workflow/StateMachineState.h"
#include "Ostrum/AtomicPtr.h"
#include "Ostrum/HasEventHandlers.h"

#include <boost/shared_ptr.hpp>

class BrowseWorkflow;
class ConfirmSync;
class Server;

namespace AppEvents {
class AdditionalSyncRequested;
class BecameForeground;
class EmplaceExportedNode;
class EmplaceNewLocalFile;
class NavigatePath;
class SyncRequested;
class UploadFailed;
class UploadSucceeded;
} // namespace AppEvents

namespace NodeEvents {
class NodeDeleted;
} // namespace NodeEvents

namespace ServerStatus {
class CameOnline;
class DataStoreAvailable;
} // namespace ServerStatus

class BrowseWorkflowController : public StateMachine::SimpleState<BrowseWorkflowController>, public HasEventHandlers {
public:
    // The browse path: outermost node first; never changed once stored.
    using Path = NodeIDList;
    using PathPtr = boost::shared_ptr<const Path>;

    // Keeps the workflow and registers with it.
    explicit BrowseWorkflowController(const boost::shared_ptr<BrowseWorkflow>& workflow);
    // Unsubscribes and detaches from the workflow.
    ~BrowseWorkflowController() override;
    BrowseWorkflowController(const BrowseWorkflowController&) = delete;
    BrowseWorkflowController& operator=(const BrowseWorkflowController&) = delete;

    void entry() override;
    void exit() override;
    virtual BrowseWorkflow& getWorkflow();

    // Holds the server of the data store that became available.
    void event(const ServerStatus::DataStoreAvailable& event);

    // The held server; null (with an ERROR) when none is.
    boost::shared_ptr<Server> getServer();
    // Asks the data store's sync controller for a sync, passing the flag
    // (true makes the download queue forget its failures); raises
    // SyncEvents::SyncCancelled when the sync machine cannot take it.
    void requestSync(bool forgetDownloadFailures);
    // The path the browse screens show; empty before the first navigation.
    PathPtr getCurrentPath() const;

    // The handlers of the subscriptions; each runs on the UI thread.
    void onCameOnline(const boost::shared_ptr<ServerStatus::CameOnline>& event);
    void onNodeDeleted(const boost::shared_ptr<NodeEvents::NodeDeleted>& event);
    void onEmplaceNewLocalFile(const boost::shared_ptr<AppEvents::EmplaceNewLocalFile>& event);
    void onEmplaceExportedNode(const boost::shared_ptr<AppEvents::EmplaceExportedNode>& event);
    void onNavigatePath(const boost::shared_ptr<AppEvents::NavigatePath>& event);
    void onUploadFailed(const boost::shared_ptr<AppEvents::UploadFailed>& event);
    void onUploadSucceeded(const boost::shared_ptr<AppEvents::UploadSucceeded>& event);
    void onAdditionalSyncRequested(const boost::shared_ptr<AppEvents::AdditionalSyncRequested>& event);
    void onConfirmSync(const boost::shared_ptr<ConfirmSync>& event);
    void onBecameForeground(const boost::shared_ptr<AppEvents::BecameForeground>& event);

    // Moves the recent-items history entry of the old identity to the new.
    void updateRecentGroupHistory(const NodeIDPtr& oldId, const NodeIDPtr& newId);
    // Whether the two stand for the same node in a browse path: a library
    // with exactly one child stands for that child when it is a folder.
    bool nodesMatch(const NodeIDPtr& a, const NodeIDPtr& b) const;

private:
    void subscribeAll();
    // Subscribes the handler by event class; each delivery becomes a task on
    // the UI thread (at once when delivered there).
    template <class EventT>
    void subscribeOnUIThread(void (BrowseWorkflowController::*handler)(const boost::shared_ptr<EventT>&));
    // The payload is not read.
    void onSyncRequested(const boost::shared_ptr<AppEvents::SyncRequested>& event);

    const boost::shared_ptr<BrowseWorkflow> workflow_;
    Zyr::AtomicPtr<Server> server_;
    Zyr::AtomicPtr<const Path> currentPath_;
    // Dropped by the destructor (on the UI thread), so that UI tasks still
    // queued then do nothing.
    boost::shared_ptr<void> alive_ = boost::shared_ptr<int>(new int(0));
};
