#include "Keldar/Data/HistoryEntry.h"
#include "Keldar/Data/CheckedTextIArchive.h"
#include "Keldar/Data/HistoryEntrySerialization.h"

#include "Keldar/Data/NodeIDSerialization.h"
#include "Ostrum/TimeSerialization.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/shared_ptr.hpp>

#include <utility>

HistoryEntry::HistoryEntry(NodeIDPtr nodeID, Time::UTCTimePoint lastAccessedTime, double latitude, double longitude)
    : nodeID_(std::move(nodeID)), lastAccessedTime_(lastAccessedTime), latitude_(latitude), longitude_(longitude)
{
}

bool HistoryEntry::operator==(const HistoryEntry& other) const
{
    return *nodeID_ == *other.nodeID_;
}

bool HistoryEntry::equals(boost::shared_ptr<HistoryEntry> other) const
{
    return other && *this == *other;
}

void HistoryEntry::copyStateFieldsTo(boost::shared_ptr<HistoryEntry> target) const
{
    if (!target) {
        return;
    }
    target->rotation_ = rotation_;
    target->scrollPos_ = scrollPos_;
    target->wasViewingHQ_ = wasViewingHQ_;
}

template <class Archive>
void HistoryEntry::serialize(Archive& archive, const unsigned int version)
{
    archive & nodeID_;
    archive & lastAccessedTime_;
    archive & latitude_;
    archive & longitude_;
    if (version >= 1) {
        archive & scrollPos_;
    }
    if (version >= 2) {
        archive & wasViewingHQ_;
    }
    if (version >= 3) {
        archive & rotation_;
    }
}

template void HistoryEntry::serialize(boost::archive::text_oarchive&, const unsigned int);
template void HistoryEntry::serialize(boost::archive::text_iarchive&, const unsigned int);
template void HistoryEntry::serialize(CheckedTextIArchive&, const unsigned int);
