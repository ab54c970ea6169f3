#pragma once
// The Boost.Serialization members of NodeID and its concrete classes, for the
// translation units that archive identities (by NodeIDPtr or by value). Kept
// apart from NodeID.h so that the serialization headers stay out of the many
// files that only use identities.
//
// An identity archives as its value alone (a signed decimal number in a text
// archive); through a pointer the export key of the concrete class comes
// first (NodeIDTypes.h). Class versions are 0 and must stay so.

#include "Keldar/Data/NodeIDTypes.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/shared_ptr.hpp>

// The export keys must be seen wherever a concrete class is serialized:
// otherwise that file's copy of the class's type record carries no key, and
// the linker may keep that copy.
#define KELDAR_NODE_ID_EXPORT_KEY(Name)                                                            \
    BOOST_CLASS_EXPORT_KEY2(NodeIDConcreteType<NodeIDTypes::Name##_type>,                          \
                            "NodeIDConcreteType<NodeIDTypes::" #Name "_type>")
KELDAR_NODE_ID_TYPES(KELDAR_NODE_ID_EXPORT_KEY)
#undef KELDAR_NODE_ID_EXPORT_KEY

template <class Archive>
void NodeID::serialize(Archive& archive, const unsigned int /*version*/)
{
    archive & value_;
}

template <class T>
template <class Archive>
void NodeIDConcreteType<T>::serialize(Archive& archive, const unsigned int /*version*/)
{
    archive & boost::serialization::base_object<NodeID>(*this);
}
