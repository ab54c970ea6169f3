#pragma once
// Archive traits of the metadata classes, for the translation units that
// archive them (the node archive among them). Every such unit must see the
// same traits, or the archives it writes would differ.

#include "Keldar/Data/Metadata.h"

#include <boost/serialization/level.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/version.hpp>

BOOST_CLASS_VERSION(UserMetadata, 1)
BOOST_CLASS_TRACKING(UserMetadata, boost::serialization::track_never)
BOOST_CLASS_VERSION(ServerMetadata, 1)
BOOST_CLASS_TRACKING(ServerMetadata, boost::serialization::track_never)
BOOST_CLASS_VERSION(Metadata, 0)
