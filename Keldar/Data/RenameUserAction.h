#pragma once
// RenameUserAction: renames a channel node or a form instance to a name the
// user enters, through a RenameNodeChannelNodeAction. Until the entered name
// is valid (not empty, not the current title), execute asks the user
// interface for one. No server action is kept between calls: each question
// makes a fresh one on the online server with the current name.

#include "Keldar/Data/ActionOnSingleNode.h"
#include "Keldar/Data/UserAction.h"
#include "Keldar/Util/ActionRequiringName.h"
#include "Keldar/Util/ActionWithInfo.h"

#include <string>

class RenameNodeChannelNodeAction;

class RenameUserAction : public UserAction,
                         public ActionOnSingleNode,
                         public ActionRequiringName,
                         public ActionWithInfo {
public:
    // The node to rename, and its path as shown.
    RenameUserAction(const boost::shared_ptr<Node>& node, const std::string& locationPath);

    // A channel node or form instance under a channel parent whose policy
    // allows renaming, on an online server of version 4.0.0 or later.
    bool isReadyToOffer() override;
    void executeImpl() override;

    // "Rename Document", "Rename Folder", or "Rename " for anything else.
    std::string getDialogTitle() override;
    std::string getPromptTextForNewName() const override;
    std::string getDefaultNewName() const override;
    bool isNewNameValid() const override;

    // Empty without an online server of version 4.0.0 or later.
    boost::shared_ptr<RenameNodeChannelNodeAction> createServerAction() const;
};
