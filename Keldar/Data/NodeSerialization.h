#pragma once
// The archive form of Node for the translation units that archive nodes
// (through NodePtr or a pointer to a const Node): class version 11, tracked
// when archived through a pointer, not exported. The construction data is
// the node's identity (NodeSerialization is the only way a node is built
// from an archive); the members follow (Node::serialize). Defined for the
// text archives only (NodeArchive.cpp).

#include "Keldar/Data/Node.h"

#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/version.hpp>

BOOST_CLASS_VERSION(Node, 11)

namespace boost::serialization {

// The identity as a NodeIDPtr holding its serialisable clone.
template <class Archive>
void save_construct_data(Archive& archive, const Node* node, const unsigned int version);
// Reads the identity and makes the node with no title and no icon.
template <class Archive>
void load_construct_data(Archive& archive, Node* node, const unsigned int version);

} // namespace boost::serialization
