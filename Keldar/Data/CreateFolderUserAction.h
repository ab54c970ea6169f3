#pragma once
// CreateFolderUserAction: makes a new folder, named by the user, inside a
// channel folder through a CreateFolderChannelNodeAction. Until the entered
// name is valid, execute asks the user interface for one. No server action
// is kept between calls: each question makes a fresh one on the online
// server with the current name, so the answers follow the session.

#include "Keldar/Data/ActionOnSingleNode.h"
#include "Keldar/Data/UserAction.h"
#include "Keldar/Util/ActionRequiringName.h"
#include "Keldar/Util/ActionWithInfo.h"

#include <string>

class CreateFolderChannelNodeAction;

class CreateFolderUserAction : public UserAction,
                               public ActionRequiringName,
                               public ActionOnSingleNode,
                               public ActionWithInfo {
public:
    // The folder that receives the new one, and its path as shown.
    CreateFolderUserAction(const boost::shared_ptr<Node>& node, const std::string& locationPath);

    // A channel folder whose policy allows creating folders, on an online
    // server of version 4.0.0 or later.
    bool isReadyToOffer() override;
    void executeImpl() override;

    std::string getPromptTextForNewName() const override;
    std::string getDefaultNewName() const override;
    bool isNewNameValid() const override;

    // Empty without an online server of version 4.0.0 or later.
    boost::shared_ptr<CreateFolderChannelNodeAction> createServerAction() const;
};
