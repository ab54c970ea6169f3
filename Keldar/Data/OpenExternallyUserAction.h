#pragma once
// OpenExternallyUserAction: opening a file in another application as a
// user action; it raises ViewEvents::OpenExternally through its
// OpenExternallyAction and no user-action event.

#include "Keldar/Data/ActionOnSingleNode.h"
#include "Keldar/Data/UserAction.h"

class OpenExternallyAction;

class OpenExternallyUserAction : public UserAction, public ActionOnSingleNode {
public:
    explicit OpenExternallyUserAction(const boost::shared_ptr<Node>& node);
    // A file whose policy allows opening it in other applications.
    bool isReadyToOffer() override;
    void executeImpl() override;

private:
    boost::shared_ptr<OpenExternallyAction> open_;
};
