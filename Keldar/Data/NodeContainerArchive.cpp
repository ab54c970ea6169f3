// The archived form of NodeContainer.
#include "Keldar/Data/NodeContainer.h"
#include "Keldar/Data/CheckedTextIArchive.h"

#include "Keldar/Data/NodeIDSerialization.h"
#include "Keldar/Data/NodeSerialization.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/deque.hpp>
#include <boost/serialization/map.hpp>

template <class Archive>
void NodeContainer::serialize(Archive& archive, const unsigned int /*version*/)
{
    archive & map_;
    archive & list_;
}

template void NodeContainer::serialize(boost::archive::text_oarchive&, const unsigned int);
template void NodeContainer::serialize(boost::archive::text_iarchive&, const unsigned int);
template void NodeContainer::serialize(CheckedTextIArchive&, const unsigned int);
