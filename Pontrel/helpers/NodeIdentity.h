#pragma once
// Node identities compared as the core compares them, for wrappers that may
// be absent: two absent ones are equal, an absent and a present one are not.

// Included at the end of the generated headers of both classes, so it needs
// their declarations only.
#include "Pontrel/generated/Wrappers/Forward.h"

#include <memory>

namespace Pontrel {

bool operator==(const NodeID& left, const NodeID& right);
bool operator==(const std::shared_ptr<NodeID>& left, const std::shared_ptr<NodeID>& right);

// Same size and, position by position, equal identities; an entry that
// cannot be read makes the lists differ.
bool operator==(const NodeIDList& left, const NodeIDList& right);
bool operator==(const std::shared_ptr<NodeIDList>& left, const std::shared_ptr<NodeIDList>& right);

template <class Left, class Right>
bool bothNil(const std::shared_ptr<Left>& left, const std::shared_ptr<Right>& right)
{
    return !left && !right;
}

} // namespace Pontrel
