#pragma once
// UploadAction: sends a document that lives on the device to the server by
// recording it in the data store's upload queue, which uploads it later.
// Callers (the node model, the user interface) make it for the local node,
// often on their own stack, configure it, execute and drop it: execute
// does the workspace step on the caller's thread and hands a copy of the
// action to the sequential queue, so the caller's object may end at once
// and uploads executed one after another are queued in that order.
// executeNow queues on the caller's thread instead and tells the outcome.
// Calling order: construct, setServer, any of the setters, execute.

#include "Keldar/Data/NodeAction.h"

#include <boost/optional.hpp>

#include <string>

class UploadAction : public NodeAction {
public:
    explicit UploadAction(boost::shared_ptr<Node> node);
    UploadAction(const UploadAction& other) = default;

    // Needs the server's data store; without one logs and queues nothing.
    // An exception of the workspace step reaches the caller and nothing is
    // posted.
    void execute() override;
    std::string name() const override;
    std::string icon() const override;

    // The server folder to upload into (may be empty).
    void setDestination(boost::shared_ptr<Node> destination);
    // The data hash of the server version the local data derives from.
    void setAncestorHash(const std::string& ancestorHash);
    // False takes the node out of every workspace that holds it before the
    // upload; unset or true leaves the workspaces alone.
    void setLinkBackToWorkspace(bool linkBack);

    // execute, with the queueing stage on the caller's thread: true once
    // the upload queue holds the item on disk; false (logged) when it does
    // not. For callers that record the upload as done only when it is.
    virtual bool executeNow();

    // The queueing stage, on a worker thread; logs every failure and
    // answers whether the item was queued.
    bool enqueueMain();

protected:
    // The data store check and the workspace step; false: nothing to queue.
    bool prepare();

    boost::shared_ptr<Node> destination_;
    boost::optional<bool> linkBackToWorkspace_;
    std::string ancestorHash_;
};
