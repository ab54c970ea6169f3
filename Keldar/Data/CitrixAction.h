#pragma once
// CitrixAction: a hand-off node action. Opens the document on the server through Citrix; the platform layer does it, so execute only logs.
// The core only offers, names and identifies it (NodeAction::typeName).

#include "Keldar/Data/NodeAction.h"

class CitrixAction : public NodeAction {
public:
    explicit CitrixAction(boost::shared_ptr<Node> node);
    void execute() override;
    std::string name() const override;
    std::string icon() const override;
};
