#pragma once
// The archive form of HistoryEntry for the translation units that archive
// entries: class version 3 (version 1 added the scroll position, 2 the
// high-quality flag, 3 the rotation). Text archives only.

#include "Keldar/Data/HistoryEntry.h"

#include <boost/serialization/version.hpp>

BOOST_CLASS_VERSION(HistoryEntry, 3)
