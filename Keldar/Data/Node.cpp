#include "Keldar/Data/Node.h"

boost::signals2::signal<void(NodeIDPtr, NodeViewedAction, std::string)> Node::nodeWasViewed;
