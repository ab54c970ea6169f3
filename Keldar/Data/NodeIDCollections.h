#pragma once
// Identities as keys and sequences: function objects that order and compare
// NodeIDPtrs by the identity they point to (two objects of the same type and
// value are the same key; null pointers order after every identity and equal
// each other), hash them (0 for null), a deep copy of a shared list, printing and list equality.
// Everything only reads its arguments and takes no lock; a list shared
// between threads is guarded by its owner.

#include "Keldar/Data/NodeID.h"

#include <cstddef>
#include <iosfwd>

struct NodeIDPtrComparer {
    bool operator()(const NodeIDPtr& a, const NodeIDPtr& b) const;
};

struct NodeIDPtrHasher {
    std::size_t operator()(const NodeIDPtr& id) const;
};

struct NodeIDPtrEqualTo {
    bool operator()(const NodeIDPtr& a, const NodeIDPtr& b) const;
};

namespace Zyr {
// A new list of clones (null elements stay null); null for a null list.
NodeIDListPtr clone(NodeIDListPtr list);
} // namespace Zyr

// "/Library-5/ChannelNode-7", or "<<empty NodeIDList>>". Every element must
// be non-null (a null one fails the null-pointer check).
std::ostream& operator<<(std::ostream& out, const NodeIDList& list);
std::ostream& operator<<(std::ostream& out, const NodeIDListPtr& list);

// Element-wise identity equality; lists of different lengths are unequal.
bool operator==(const NodeIDList& a, const NodeIDList& b);
bool operator!=(const NodeIDList& a, const NodeIDList& b);

template <>
struct fmt::formatter<NodeIDListPtr> : fmt::ostream_formatter {};
