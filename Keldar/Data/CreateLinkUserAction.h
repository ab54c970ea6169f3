#pragma once
// CreateLinkUserAction: a share link for a node, with the options its
// CreateLinkAction starts with, as a user action. It is offered only while
// a server is current and the node's policy allows links; the outcome
// arrives as the link action's own events (CreateLinkActionSuccess,
// CreateLinkActionFailure), not as user-action events.

#include "Keldar/Data/ActionOnSingleNode.h"
#include "Keldar/Data/UserAction.h"

class CreateLinkAction;

class CreateLinkUserAction : public UserAction, public ActionOnSingleNode {
public:
    explicit CreateLinkUserAction(const boost::shared_ptr<Node>& node);
    bool isReadyToOffer() override;
    void executeImpl() override;
    // The action whose events report the outcome.
    boost::shared_ptr<CreateLinkAction> getCreateLinkAction() const { return link_; }

private:
    boost::shared_ptr<CreateLinkAction> link_;
};
