#pragma once
// ServerNodeAction: a change of channel content made by the server (delete,
// create folder, copy, rename, move) through one perform-action request.
// execute announces ServerActionStarted and sends the request without
// waiting; the reply's handlers hold the action, so it lives until the
// request has finished, and end the run with exactly one of
// ServerActionSucceeded or ServerActionFailed (dispatch type 3). On success
// the node changes the server reports are applied to the node index before
// the event is raised, and another sync is asked for.
//
// Always held by a shared pointer. One thread configures and executes; the
// handlers run on the thread the request layer delivers on, and the
// response getters are meant to be read after the ending event arrived.

#include "Keldar/Data/MultipleNodeAction.h"
#include "Keldar/Util/ActionRequiringDestination.h"
#include "Keldar/Util/ActionRequiringName.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

#include <mutex>

class Request;

namespace ServerModel {
class ServerActionRequest;
class ServerActionResponse;
} // namespace ServerModel

class ServerNodeAction : public MultipleNodeAction {
public:
    ServerNodeAction(const boost::shared_ptr<Server>& server, NodeList nodes);
    ~ServerNodeAction() override;

    void execute() override;
    // Builds and sends the request without announcing the start.
    virtual void performAction();
    virtual std::string getProgressDialogueMessage() const = 0;
    // The server's ServerModel::ServerActionType.
    virtual int getActionType() const = 0;
    std::uint64_t getHashCode() const override;
    virtual void makeRequestModel();
    // Called right after makeRequestModel; adds nothing here.
    virtual void populateRequestModel();
    // Applies the reply's node changes to the node index and asks for a sync.
    virtual void succeeded();
    virtual void failed();

    boost::shared_ptr<ServerModel::ServerActionRequest> getServerActionRequest() const;
    boost::shared_ptr<ServerModel::ServerActionResponse> getServerActionResponse() const;
    // The reply's "success"; false without a reply.
    bool getSuccess() const;
    // The ServerModel::ServerActionResultCode; 0 without a result.
    int getResultCode() const;
    std::string getResultMessage() const;

protected:
    boost::shared_ptr<ServerNodeAction> sharedServerAction();

private:
    void onResponse(const boost::shared_ptr<ServerModel::ServerActionResponse>& response);
    void onFailure(const boost::shared_ptr<Request>& request);
    void releasePendingRequest();

    boost::shared_ptr<ServerModel::ServerActionRequest> requestModel_;
    boost::shared_ptr<Request> pendingRequest_;
    // Guards pendingRequest_ and answered_: the answer may come before
    // performAction has stored its request.
    std::mutex pendingMutex_;
    bool answered_ = false;
    boost::shared_ptr<ServerModel::ServerActionResponse> responseModel_;
    const std::int64_t hashCode_;
};

class DeleteChannelNodeAction : public ServerNodeAction {
public:
    DeleteChannelNodeAction(const boost::shared_ptr<Server>& server, NodeList nodes);
    std::string name() const override;
    std::string icon() const override;
    std::string getProgressDialogueMessage() const override;
    int getActionType() const override;
    void succeeded() override;
};

class CreateFolderChannelNodeAction : public ServerNodeAction, public ActionRequiringName {
public:
    CreateFolderChannelNodeAction(const boost::shared_ptr<Server>& server, NodeList nodes);
    std::string name() const override;
    std::string icon() const override;
    std::string getProgressDialogueMessage() const override;
    int getActionType() const override;
    void succeeded() override;
    std::string getPromptTextForNewName() const override;
    std::string getDefaultNewName() const override;
    bool isNewNameValid() const override;
};

class CopyNodeChannelNodeAction : public ServerNodeAction,
                                  public ActionRequiringDestination,
                                  public ActionRequiringName {
public:
    CopyNodeChannelNodeAction(const boost::shared_ptr<Server>& server, NodeList nodes);
    std::string name() const override;
    std::string icon() const override;
    // Needs the destination set when there is one node.
    std::string getProgressDialogueMessage() const override;
    int getActionType() const override;
    void succeeded() override;
    std::string getPromptTextForDestination() const override;
    std::string getDefaultNewName() const override;
    bool isNewNameValid() const override;
    std::string getPromptTextForNewName() const override;
};

class RenameNodeChannelNodeAction : public ServerNodeAction, public ActionRequiringName {
public:
    RenameNodeChannelNodeAction(const boost::shared_ptr<Server>& server, NodeList nodes);
    std::string name() const override;
    std::string icon() const override;
    std::string getProgressDialogueMessage() const override;
    int getActionType() const override;
    void succeeded() override;
    std::string getPromptTextForNewName() const override;
    std::string getDefaultNewName() const override;
    // Not empty and not byte-equal to the only node's title.
    bool isNewNameValid() const override;
};

class MoveNodeChannelNodeAction : public ServerNodeAction, public ActionRequiringDestination {
public:
    MoveNodeChannelNodeAction(const boost::shared_ptr<Server>& server, NodeList nodes);
    std::string name() const override;
    std::string icon() const override;
    // Needs the destination set when there is one node.
    std::string getProgressDialogueMessage() const override;
    int getActionType() const override;
    void succeeded() override;
    std::string getPromptTextForDestination() const override;
};
