#pragma once
// Nodes: look-ups of nodes through the current data store of the shared
// services object. Each answers nothing when there is no data store (before
// login, after logout), no node factory or no such node; none throws. Any
// thread may call, as far as the core's node factory allows.

#include "Pontrel/generated/Wrappers/Forward.h"

#include <memory>

namespace Pontrel {

class Nodes {
public:
    Nodes() = delete;

    static std::shared_ptr<Node> getNode(const std::shared_ptr<NodeID>& id);
    // The root of the workspaces.
    static std::shared_ptr<Node> getWorkspaceRoot();
    // The root of the main menu's libraries.
    static std::shared_ptr<Node> getLibraryRoot();
};

} // namespace Pontrel
