#pragma once
// EmailAction: a hand-off node action. E-mails the document; the platform layer does it.
// The core only offers, names and identifies it (NodeAction::typeName).

#include "Keldar/Data/NodeAction.h"

class EmailAction : public NodeAction {
public:
    // The node's EmailMsg becomes the warning when it is not empty.
    explicit EmailAction(boost::shared_ptr<Node> node);
    void execute() override;
    std::string name() const override;
    std::string icon() const override;
};
