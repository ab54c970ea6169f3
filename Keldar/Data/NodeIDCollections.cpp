/*
 * Gives containers and lists of NodeIDPtrs one shared notion of identity: the function objects
 * settle nulls first and otherwise defer to NodeID's own operators and hash code, and the list
 * helpers build on the same operators.
 */
#include "Keldar/Data/NodeIDCollections.h"

#include <boost/make_shared.hpp>

#include <ostream>

bool NodeIDPtrComparer::operator()(const NodeIDPtr& a, const NodeIDPtr& b) const
{
    // Testing a first also answers false for two nulls, as a strict weak ordering needs.
    if (!a) {
        return false;
    }
    if (!b) {
        return true;
    }
    return *a < *b;
}

std::size_t NodeIDPtrHasher::operator()(const NodeIDPtr& id) const
{
    return id ? static_cast<std::size_t>(id->getHashCode()) : 0;
}

bool NodeIDPtrEqualTo::operator()(const NodeIDPtr& a, const NodeIDPtr& b) const
{
    if (!a || !b) {
        return !a && !b;
    }
    return *a == *b;
}

NodeIDListPtr Zyr::clone(NodeIDListPtr list)
{
    if (!list) {
        return list;
    }
    const NodeIDListPtr copy = boost::make_shared<NodeIDList>();
    for (const NodeIDPtr& id : *list) {
        copy->push_back(id ? id->clone() : NodeIDPtr());
    }
    return copy;
}

std::ostream& operator<<(std::ostream& out, const NodeIDList& list)
{
    if (list.empty()) {
        return out << "<<empty NodeIDList>>";
    }
    for (const NodeIDPtr& id : list) {
        out << "/" << *id;
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const NodeIDListPtr& list)
{
    return out << *list;
}

bool operator==(const NodeIDList& a, const NodeIDList& b)
{
    auto left = a.begin();
    auto right = b.begin();
    // Stops at the shorter list, so the final return tells a prefix from an equal list:
    // "/Library-5" against "/Library-5/ChannelNode-7" ends left but not right, hence unequal.
    // Elements are dereferenced and must be non-null.
    for (; left != a.end() && right != b.end(); ++left, ++right) {
        if (!(**left == **right)) {
            return false;
        }
    }
    return left == a.end() && right == b.end();
}

bool operator!=(const NodeIDList& a, const NodeIDList& b)
{
    return !(a == b);
}
