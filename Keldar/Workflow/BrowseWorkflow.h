#pragma once
// BrowseWorkflow: the platform-facing half of the browse state. Its
// controller (BrowseWorkflowController) subscribes to events, holds the
// signed-in server and decides what is shown; this object is what it asks
// to show it, through the pure operations that the platform's browse
// screens supply. Here live only the back reference to the controller, the
// forwarding of sync requests and server look-ups to it, and the resumption
// of a library edit that the editing subsystem remembered.
//
// Always held by a shared pointer. The controller owns the workflow and
// registers itself through setController; it detaches again when it is
// destroyed, so a workflow that outlives it fails with
// DisconnectedFromController instead of reaching a dead object. No lock:
// the controller calls it from the machine's thread and its handlers from
// the UI thread.

#include "Keldar/Data/NodeID.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Ostrum/ExceptionBase.h"

#include <boost/core/noncopyable.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include <set>

class BrowseWorkflowController;
class ConfirmSync;
class EditState;
class Node;
class Server;

class BrowseWorkflow : private boost::noncopyable, public boost::enable_shared_from_this<BrowseWorkflow> {
public:
    class BrowseWorkflowException : public Zyr::ExceptionBase {
    public:
        using Zyr::ExceptionBase::ExceptionBase;
    };
    // An operation needed the controller and none is registered.
    class DisconnectedFromController : public BrowseWorkflowException {
    public:
        using BrowseWorkflowException::BrowseWorkflowException;
    };

    using NodeSet = std::set<boost::shared_ptr<Node>>;

    BrowseWorkflow();
    virtual ~BrowseWorkflow();

    // Called first by each entry into the browse state; does nothing here.
    virtual void entry();
    virtual void display(boost::shared_ptr<AppEvents::NavigatePath> event) = 0;
    // Used instead of display when the navigation names a page other than
    // 0; does nothing here.
    virtual void displayAndJumpToPage(boost::shared_ptr<AppEvents::NavigatePath> event, int pageNumber);
    virtual void displayMenu(boost::shared_ptr<Node> node) = 0;
    virtual void reset() = 0;
    // Asks the user whether the first sync may go ahead; the answer is
    // ConfirmSync::accept or veto.
    virtual void confirmSync(boost::shared_ptr<ConfirmSync> event, bool at3GThreshold,
                             bool exceedsAvailableSpace) = 0;
    virtual void closeFrom(const NodeID& id) = 0;
    virtual void presentPlaceBrowserFor(boost::shared_ptr<Node> node, boost::shared_ptr<NodeSet> ancestors,
                                        AppEvents::NavDisplayMode displayMode) = 0;
    virtual void presentSyncIssue(boost::shared_ptr<AppEvents::UploadFailed> event) = 0;
    // DisconnectedFromController without a registered controller.
    virtual BrowseWorkflowController& getController();
    // The local node `localId` now has the server node `serverId`.
    virtual void notifySwapAvailable(NodeIDPtr localId, NodeIDPtr serverId) = 0;
    // Loads the current data store's EditState record and, when it names a
    // library edit whose node still resolves, raises a NavigatePath (mode 0)
    // to it on the worker pool: true then, false otherwise. Failures of its
    // own are logged on "BrowseWorkflow", never thrown; an exception from
    // resolving the node passes.
    virtual bool loadEditState();

    // Stores the pointer; the controller passes itself, or null as it goes.
    void setController(BrowseWorkflowController* controller);
    // The controller's requestSync with the flag; DisconnectedFromController
    // without one.
    void requestSync(bool forgetDownloadFailures);
    // The controller's server; null (with an ERROR) without a controller.
    boost::shared_ptr<Server> getServer();
    // The record of the last loadEditState; null before the first.
    boost::shared_ptr<EditState> getEditState() const { return editState_; }

private:
    BrowseWorkflowController* controller_ = nullptr;
    boost::shared_ptr<EditState> editState_;
};

using BrowseWorkflowPtr = boost::shared_ptr<BrowseWorkflow>;
