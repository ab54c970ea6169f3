#pragma once
// RemoveFromLibraryUserAction: removes a node from a device library after
// the user's confirmation, on a server of version 4.1.0 or later. The
// outcome is reported by the wrapped RemoveFromLibraryAction.

#include "Keldar/Data/ActionOnSingleNode.h"
#include "Keldar/Data/UserAction.h"
#include "Keldar/Util/ActionRequiringConfirmation.h"
#include "Keldar/Util/ActionWithInfo.h"

#include <string>

class RemoveFromLibraryAction;

class RemoveFromLibraryUserAction : public UserAction,
                                    public ActionOnSingleNode,
                                    public ActionRequiringConfirmation,
                                    public ActionWithInfo {
public:
    RemoveFromLibraryUserAction(const boost::shared_ptr<Node>& node, long long libraryId,
                                const std::string& libraryName);

    bool isReadyToOffer() override;
    void executeImpl() override;

    using ActionRequiringConfirmation::getDialogTitle;
    // "Remove Document From Library"
    std::string getDialogTitle() const override;
    std::string getDescriptionText() const override;
    // The library's name.
    std::string getText() const override;

private:
    boost::shared_ptr<RemoveFromLibraryAction> remove_;
    std::string libraryName_;
};
