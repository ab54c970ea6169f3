#pragma once
// EditInGDAppAction: a hand-off node action. Edits the document in a Good Dynamics application; the platform layer does it.
// The core only offers, names and identifies it (NodeAction::typeName).

#include "Keldar/Data/NodeAction.h"

class EditInGDAppAction : public NodeAction {
public:
    explicit EditInGDAppAction(boost::shared_ptr<Node> node);
    void execute() override;
    std::string name() const override;
    std::string icon() const override;
};
