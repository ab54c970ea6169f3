#pragma once
// QuickLookAction: Shows the node in the Quick Look preview, through a view event that the user
// interface answers (raised for the worker pool with a copy of the node's
// identity). execute needs the node: without one it throws
// Zyr::NullPointerException before anything is raised.

#include "Keldar/Data/NodeAction.h"

class QuickLookAction : public NodeAction {
public:
    explicit QuickLookAction(boost::shared_ptr<Node> node);
    void execute() override;
    std::string name() const override;
    std::string icon() const override;
};
