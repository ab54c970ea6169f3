#pragma once
// OpenMSOfficeAction: a hand-off node action. Opens the document in Microsoft Office; the platform layer does it.
// The core only offers, names and identifies it (NodeAction::typeName).

#include "Keldar/Data/NodeAction.h"

class OpenMSOfficeAction : public NodeAction {
public:
    explicit OpenMSOfficeAction(boost::shared_ptr<Node> node);
    void execute() override;
    std::string name() const override;
    std::string icon() const override;
};
