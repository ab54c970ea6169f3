#pragma once
// TokenLinkAction: a share link's token (possibly followed by further path
// segments), which the configured server resolves to the node to open: from
// the device when it holds the node (through the device library that
// synchronises it), else through a server search for the node's identity,
// whose first result is opened once listed. The token goes to the current
// server's link controller and nowhere else, and is never logged.

#include "Keldar/Data/NodeID.h"
#include "Keldar/Server/ExternalLinks/LinkAction.h"
#include "Ostrum/HasEventHandlers.h"

#include <string>

class TokenLinkAction : public LinkAction {
public:
    explicit TokenLinkAction(std::string token);
    ~TokenLinkAction() override;

    // Sends the lookup of the first "/"-separated part of the token; always
    // false, since any navigation comes later. A failed lookup shows "Could
    // not show linked document".
    bool execute() override;
    void executeOpenLocalNode(const boost::shared_ptr<Node>& node);
    void executeBrowseServer(const NodeIDPtr& id);
    void openFirstLink(const boost::shared_ptr<Node>& searchNode);

    const std::string& getToken() const { return token_; }

private:
    std::string token_;
    HasEventHandlers handlers_;
    // Taken from the process-wide counter: the bus never sees addresses.
    const HandlerId handlerId_;
};
