#include "Keldar/Data/NodeSource/ExpiryChildrenListPair.h"
#include "Keldar/Data/CheckedTextIArchive.h"

#include "Keldar/Data/NodeIDSerialization.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/deque.hpp>

#include <utility>

ExpiryChildrenListPair::ExpiryChildrenListPair() : expiryTime_(Time::currentSteadyTime()) {}

ExpiryChildrenListPair::ExpiryChildrenListPair(NodeIDListPtr children, Time::SteadyTimePoint expiryTime)
    : children_(std::move(children)), expiryTime_(expiryTime)
{
}

template <class Archive>
void ExpiryChildrenListPair::serialize(Archive& archive, const unsigned int /*version*/)
{
    archive & children_;
}

template void ExpiryChildrenListPair::serialize(boost::archive::text_oarchive&, const unsigned int);
template void ExpiryChildrenListPair::serialize(boost::archive::text_iarchive&, const unsigned int);
template void ExpiryChildrenListPair::serialize(CheckedTextIArchive&, const unsigned int);
