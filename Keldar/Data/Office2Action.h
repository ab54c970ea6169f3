#pragma once
// Office2Action: a hand-off node action. Edits the document in Office2; the platform layer does it, so execute only logs.
// The core only offers, names and identifies it (NodeAction::typeName).

#include "Keldar/Data/NodeAction.h"

class Office2Action : public NodeAction {
public:
    explicit Office2Action(boost::shared_ptr<Node> node);
    void execute() override;
    std::string name() const override;
    std::string icon() const override;
};
