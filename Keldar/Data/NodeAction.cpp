#include "Keldar/Data/NodeAction.h"

#include "Ostrum/Debug/Debug.h"

#include <typeinfo>

const std::string NodeAction::QUICKLOOK_NAME = "Preview";
const std::string NodeAction::OPENEXTERNALLY_NAME = "Open";
const std::string NodeAction::COPY_NAME = "Copy";
const std::string NodeAction::MOVE_NAME = "Cut";

NodeAction::NodeAction(boost::shared_ptr<Node> node) : ActionOnSingleNode(std::move(node)) {}

std::string NodeAction::typeName() const
{
    return Zyr::demangle(typeid(*this).name());
}
