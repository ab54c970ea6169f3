#pragma once
// Node: the record of one node identity. So far this holds the class-wide
// view notification; the record itself joins it with the node model.
// The signal is process-wide and synchronous: its slots run on the thread
// that emits it, in connection order, and any thread may emit or connect.

#include "Keldar/Data/NodeID.h"
#include "Keldar/Data/NodeViewedAction.h"

#include <boost/signals2/signal.hpp>

#include <string>

class Node {
public:
    // A node was viewed (NodeID::wasViewed): the identity, how, and a text.
    static boost::signals2::signal<void(NodeIDPtr, NodeViewedAction, std::string)> nodeWasViewed;
};
