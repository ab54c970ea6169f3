#pragma once
// PrintAction: a hand-off node action. Prints the document; the platform layer does it. Made only through the C interface.
// The core only offers, names and identifies it (NodeAction::typeName).

#include "Keldar/Data/NodeAction.h"

class PrintAction : public NodeAction {
public:
    // The node's PrintMsg becomes the warning when it is not empty.
    explicit PrintAction(boost::shared_ptr<Node> node);
    void execute() override;
    std::string name() const override;
    std::string icon() const override;
};
