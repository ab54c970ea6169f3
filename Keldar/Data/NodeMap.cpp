#include "Keldar/Data/NodeMap.h"

#include "Keldar/Data/Node.h"

namespace Zyr {

NodeMap buildNodeMap(const std::vector<NodePtr>& nodes)
{
    NodeMap map;
    for (const NodePtr& node : nodes) {
        map.insert_or_assign(node->getIDPtr(), node);
    }
    return map;
}

} // namespace Zyr
