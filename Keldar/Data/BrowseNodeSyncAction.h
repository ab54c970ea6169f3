#pragma once
// BrowseNodeSyncAction: the browse tree's "Add To My Device" entry, which the user interface carries
// out itself; execute does nothing.

#include "Keldar/Data/NodeAction.h"

class BrowseNodeSyncAction : public NodeAction {
public:
    explicit BrowseNodeSyncAction(boost::shared_ptr<Node> node);
    void execute() override;
    std::string name() const override;
    std::string icon() const override;
};
