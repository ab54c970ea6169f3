#pragma once
// DeleteUserAction: deletes channel nodes on the server once the user has
// confirmed it, through one DeleteChannelNodeAction over the whole
// selection. Offered only when every selected node may be deleted. The
// confirmation, once given, stays for the action's life, so a delete the
// server refused runs again on the next execute without asking.

#include "Keldar/Data/ActionOnMultipleNodes.h"
#include "Keldar/Data/UserAction.h"
#include "Keldar/Util/ActionRequiringMultiFileConfirmation.h"
#include "Keldar/Util/ActionWithInfo.h"

#include <string>

class DeleteUserAction : public UserAction,
                         public ActionOnMultipleNodes,
                         public ActionRequiringMultiFileConfirmation,
                         public ActionWithInfo {
public:
    // The selection, and the path of its place as shown.
    DeleteUserAction(const NodeList& nodes, const std::string& locationPath);

    // A non-empty selection of channel nodes under channel parents whose
    // policies all allow deleting, on an online server of version 4.0.0 or
    // later.
    bool isReadyToOffer() override;
    void executeImpl() override;
};
