#pragma once
// BrowseNodeManageAction: the browse tree's "Manage" entry, which the user interface carries
// out itself; execute does nothing.

#include "Keldar/Data/NodeAction.h"

class BrowseNodeManageAction : public NodeAction {
public:
    explicit BrowseNodeManageAction(boost::shared_ptr<Node> node);
    void execute() override;
    std::string name() const override;
    std::string icon() const override;
};
