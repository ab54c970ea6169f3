#pragma once
// Counts the workspace root's children-invalidated signals while it lives:
// each write of the workspaces file announces the root once.

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeID.h"

#include <boost/signals2/connection.hpp>

#include <atomic>

namespace VelmorTest {

class WorkspaceRootInvalidations {
public:
    WorkspaceRootInvalidations()
        : connection_(Node::nodeInvalidatedChildren.connect([this](const NodeIDPtr& id) {
              if (id && id->isWorkspaceRoot()) {
                  ++count;
              }
          }))
    {
    }
    std::atomic<int> count{0};

private:
    boost::signals2::scoped_connection connection_;
};

} // namespace VelmorTest
