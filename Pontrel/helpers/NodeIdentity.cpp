#include "Pontrel/helpers/NodeIdentity.h"

#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/generated/Wrappers/Sequences.h"

#include "Pontrel/generated/Wrappers/Slots.h"

namespace Pontrel {

namespace {

template <class Wrapper>
bool equalWhenPresent(const std::shared_ptr<Wrapper>& left, const std::shared_ptr<Wrapper>& right)
{
    if (!left || !right) {
        return !left && !right;
    }
    return *left == *right;
}

} // namespace

bool operator==(const NodeID& left, const NodeID& right)
{
    return slots().NodeID_equals(left.getUnsafePtr(), right.getUnsafePtr());
}

bool operator==(const std::shared_ptr<NodeID>& left, const std::shared_ptr<NodeID>& right)
{
    return equalWhenPresent(left, right);
}

bool operator==(const NodeIDList& left, const NodeIDList& right)
{
    const int size = slots().NodeIDList_size(left.getUnsafePtr());
    if (size != slots().NodeIDList_size(right.getUnsafePtr())) {
        return false;
    }
    for (int i = 0; i < size; ++i) {
        const NodeID leftID(slots().NodeIDList_at(left.getUnsafePtr(), i));
        const NodeID rightID(slots().NodeIDList_at(right.getUnsafePtr(), i));
        if (leftID.getUnsafePtr() == NULLPTR || rightID.getUnsafePtr() == NULLPTR || !(leftID == rightID)) {
            return false;
        }
    }
    return true;
}

bool operator==(const std::shared_ptr<NodeIDList>& left, const std::shared_ptr<NodeIDList>& right)
{
    return equalWhenPresent(left, right);
}

} // namespace Pontrel
