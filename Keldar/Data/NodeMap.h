#pragma once
// Nodes keyed by their identities, ordered by identity value.

#include "Keldar/Data/NodeIDCollections.h"

#include <map>
#include <vector>

namespace Zyr {

using NodeMap = std::map<NodeIDPtr, NodePtr, NodeIDPtrComparer>;

// Each node under its identity; a later node of an equal identity replaces
// an earlier one. Every node must be non-null.
NodeMap buildNodeMap(const std::vector<NodePtr>& nodes);
// A new list of the nodes' identities in vector order.
NodeIDListPtr nodeIDsOf(const std::vector<NodePtr>& nodes);

} // namespace Zyr
