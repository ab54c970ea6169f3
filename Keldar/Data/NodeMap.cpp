#include "Keldar/Data/NodeMap.h"

#include "Keldar/Data/Node.h"

#include <boost/make_shared.hpp>

namespace Zyr {

NodeMap buildNodeMap(const std::vector<NodePtr>& nodes)
{
    NodeMap map;
    for (const NodePtr& node : nodes) {
        map.insert_or_assign(node->getIDPtr(), node);
    }
    return map;
}

NodeIDListPtr nodeIDsOf(const std::vector<NodePtr>& nodes)
{
    const NodeIDListPtr ids = boost::make_shared<NodeIDList>();
    for (const NodePtr& node : nodes) {
        ids->push_back(node->getIDPtr());
    }
    return ids;
}

} // namespace Zyr
