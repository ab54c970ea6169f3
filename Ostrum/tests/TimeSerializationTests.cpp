/*
 * Checks that a UTC time point goes into a Boost text archive as a count of whole milliseconds, so
 * a round trip loses the microseconds below that. One table drives two helpers: one exposes the
 * archived text, the other writes and reads back through a complete archive.
 */
#include "Ostrum/TimeSerialization.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using Micros = std::chrono::microseconds;

// The archive's body after its header: what the time point itself wrote.
std::string archivedTimeText(Time::UTCTimePoint time)
{
    std::ostringstream stream;
    {
        // The inner block destroys the archive before the stream is read, since an output archive
        // may finish its writing in the destructor.
        boost::archive::text_oarchive archive(stream, boost::archive::no_header);
        archive << time;
    }
    std::string text = stream.str();
    // Drops the separators that the archive puts around the value, one character per pass.
    while (!text.empty() && (text.front() == ' ' || text.back() == ' ' || text.back() == '\n')) {
        if (text.front() == ' ') {
            text.erase(0, 1);
        } else {
            text.pop_back();
        }
    }
    return text;
}

Time::UTCTimePoint readBack(Time::UTCTimePoint time)
{
    std::stringstream stream;
    {
        boost::archive::text_oarchive archive(stream);
        archive << time;
    }
    boost::archive::text_iarchive archive(stream);
    Time::UTCTimePoint read;
    archive >> read;
    return read;
}

TEST(TimeSerializationTest, ArchivesWholeMillisecondsTruncatedTowardZero)
{
    // Truncation shows in the negative rows: -1500 microseconds become -1 ms, where rounding down
    // would give -2.
    const struct {
        long long micros;
        std::string archived;
        long long readBackMicros;
    } cases[] = {
        {1234567, "1234", 1234000},
        {-1500, "-1", -1000},
        {2999, "2", 2000},
        {-2999, "-2", -2000},
        {0, "0", 0},
        {1556706030123000, "1556706030123", 1556706030123000},
    };
    for (const auto& c : cases) {
        const Time::UTCTimePoint time{Micros(c.micros)};
        EXPECT_EQ(archivedTimeText(time), c.archived) << c.micros;
        EXPECT_EQ(readBack(time).time_since_epoch().count(), c.readBackMicros) << c.micros;
    }
}

} // namespace
