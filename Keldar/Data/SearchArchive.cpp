// The archive form of Search: the sort, the limit, the title, the user's
// text and what restricts it; the query itself is built again on first use.
#include "Keldar/Data/SearchSerialization.h"
#include "Keldar/Data/CheckedTextIArchive.h"

#include "Keldar/Data/NodeIDSerialization.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/optional.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/string.hpp>

template <class Archive>
void Search::serialize(Archive& archive, const unsigned int version)
{
    archive & sortOrder_;
    archive & sortDirection_;
    archive & maxResults_;
    archive & name_;
    archive & userSearch_;
    archive & channelPath_;
    archive & nsthread_;
    if (version >= 1) {
        archive & nodeID_;
    }
}

template void Search::serialize(boost::archive::text_oarchive&, const unsigned int);
template void Search::serialize(boost::archive::text_iarchive&, const unsigned int);
template void Search::serialize(CheckedTextIArchive&, const unsigned int);
