#pragma once
// PreviewUserAction: the Quick Look preview of a file as a user action; it
// raises ViewEvents::ShowQuickLookWindow through its QuickLookAction and no
// user-action event.

#include "Keldar/Data/UserAction.h"

class QuickLookAction;

class PreviewUserAction : public UserAction {
public:
    explicit PreviewUserAction(const boost::shared_ptr<Node>& node);
    // The node exists and is a file.
    bool isReadyToOffer() override;
    void executeImpl() override;

private:
    boost::shared_ptr<QuickLookAction> quickLook_;
};
