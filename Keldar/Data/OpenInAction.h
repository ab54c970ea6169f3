#pragma once
// OpenInAction: a hand-off node action. Hands the document to another application; the platform layer does it.
// The core only offers, names and identifies it (NodeAction::typeName).

#include "Keldar/Data/NodeAction.h"

class OpenInAction : public NodeAction {
public:
    // The node's OpenInMsg becomes the warning when it is not empty.
    explicit OpenInAction(boost::shared_ptr<Node> node);
    void execute() override;
    std::string name() const override;
    std::string icon() const override;
};
