/*
 * Holds a node and a destination, but execute only writes an error line naming the node; the
 * destination is stored and not read here.
 */
#include "Keldar/Data/MoveAction.h"

#include "Keldar/Data/Node.h"
#include "Ostrum/Debug/Channel.h"

MoveAction::MoveAction(boost::shared_ptr<Node> node) : NodeAction(std::move(node)) {}

void MoveAction::execute()
{
    ZYR_ERROR("MoveAction", "Not done yet {0}", getNode());
}

std::string MoveAction::name() const
{
    return "Move to\u2026";
}

std::string MoveAction::icon() const
{
    return std::string();
}

void MoveAction::setDestination(boost::shared_ptr<Node> destination)
{
    destination_ = std::move(destination);
}
