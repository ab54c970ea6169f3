#pragma once
// MoveAction: offered for local files whose data is on the device, with a
// destination set through the C interface. Moving a local file is not
// built: execute only logs. Its own name keeps menus keyed by name from
// taking it for the Office2 action.

#include "Keldar/Data/NodeAction.h"

class MoveAction : public NodeAction {
public:
    explicit MoveAction(boost::shared_ptr<Node> node);
    void execute() override;
    std::string name() const override;
    std::string icon() const override;
    void setDestination(boost::shared_ptr<Node> destination);

private:
    boost::shared_ptr<Node> destination_;
};
