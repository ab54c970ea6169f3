#pragma once
// The archived form of a system-clock time point of microsecond resolution:
// one signed 64-bit count of milliseconds since the epoch. Writing truncates
// toward zero, so the sub-millisecond part is lost on a round trip. Kept
// apart from Time.h so that the serialization headers stay out of the many
// files that only use times.

#include "Ostrum/Time.h"

#include <boost/serialization/level.hpp>
#include <boost/serialization/split_free.hpp>
#include <boost/serialization/tracking.hpp>

#include <cstdint>

namespace boost {
namespace serialization {

template <class Archive>
void save(Archive& archive, const Time::UTCTimePoint& time, const unsigned int /*version*/)
{
    const std::int64_t milliseconds = time.time_since_epoch().count() / 1000;
    archive & milliseconds;
}

template <class Archive>
void load(Archive& archive, Time::UTCTimePoint& time, const unsigned int /*version*/)
{
    std::int64_t milliseconds = 0;
    archive & milliseconds;
    time = Time::UTCTimePoint(std::chrono::microseconds(milliseconds * 1000));
}

template <class Archive>
void serialize(Archive& archive, Time::UTCTimePoint& time, const unsigned int version)
{
    split_free(archive, time, version);
}

} // namespace serialization
} // namespace boost

// A bare number in the archive: no class version or tracking of its own.
BOOST_CLASS_IMPLEMENTATION(Time::UTCTimePoint, boost::serialization::object_serializable)
BOOST_CLASS_TRACKING(Time::UTCTimePoint, boost::serialization::track_never)
