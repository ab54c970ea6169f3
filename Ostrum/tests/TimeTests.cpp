/*
 * Covers parsing of server timestamps, shifts between GMT and local time, day bounds for searches,
 * and the printing of times and durations. Results that depend on the local zone are checked under
 * a scoped time zone, so they don't vary with the machine. Parsing has two ways to fail: text of
 * the wrong shape or with an impossible date is refused silently, while a zone that is not
 * accepted is also logged as an error.
 */
#include "Ostrum/PosixTime.h"
#include "Ostrum/Time.h"

#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <ctime>

namespace {

using boost::gregorian::date;
using boost::posix_time::ptime;
using boost::posix_time::time_duration;

const std::int64_t may1st = 1556706030123; // 2019-05-01T10:20:30.123Z

// GMT milliseconds of a calendar time read as UTC.
std::int64_t utcMillis(int y, int mo, int d, int h, int mi, int s = 0)
{
    return (ptime(date(y, mo, d), time_duration(h, mi, s)) - Time::epoch).total_milliseconds();
}

TEST(TimeTest, Iso8601AcceptsTheServerFormsWithoutApplyingOffsets)
{
    // Whitespace is ignored wherever it stands, and the accepted zones all mean GMT. Hours and
    // minutes are added to the date as a duration, so 24:00 is midnight of the next day and minute
    // -1 is 23:59 of the day before. A fraction of ".5" means 5 ms and not 500, and ".0123" means
    // 123 ms. 1400 is the first year that Boost's calendar supports.
    const std::pair<std::string, std::int64_t> accepted[] = {
        {"2019-05-01T10:20:30.123Z", may1st},
        {"2019-05-01 10:20:30.123+0000", may1st},
        {"2019-05-01T10:20:30.123 UTC", may1st},
        {" 2019-05-01T10:20:30.123GMT ", may1st},
        {"2019-05-01T10:20:30.123-0000", may1st},
        {"\t2019 - 05 - 01 T 10 : 20 : 30 . 123 Z\n", may1st},
        {"2019-05-01T24:00:00.000Z", utcMillis(2019, 5, 2, 0, 0)},
        // The fraction is a count of milliseconds, whatever its digits.
        {"2019-05-01T10:20:30.5Z", may1st - 123 + 5},
        {"2019-05-01T10:20:30.0123Z", may1st},
        {"2019-05-01T00:-1:00.000Z", utcMillis(2019, 4, 30, 23, 59)},
        {"1400-01-01T00:00:00.000Z", utcMillis(1400, 1, 1, 0, 0)},
    };
    for (const auto& [text, ms] : accepted) {
        VelmorTest::CoreLogCapture capture;
        const auto t = Time::timeFrom8601String(text);
        ASSERT_TRUE(t) << '"' << text << '"';
        // The time point counts microseconds, hence the factor of 1000.
        EXPECT_EQ(t->time_since_epoch().count(), ms * 1000) << '"' << text << '"';
        EXPECT_TRUE(capture.onChannel("Time").empty());
    }
}

TEST(TimeTest, Iso8601RejectsSilentlyWhatDoesNotMatchOrIsNoDate)
{
    // The first texts lack the fraction or have no timestamp shape at all; others match the shape
    // but name no real day or a year outside 1400 to 9999. Year 67000 would become 1464 if cut to
    // 16 bits, which is a valid year, so the range must be checked before narrowing. The fraction
    // of eleven nines does not fit in 32 bits.
    for (const std::string text : {"2019-05-01T10:20:30Z", "2019-05-01T10:20Z", "", "garbage",
                                   "2019-02-30T00:00:00.000Z", "2019-13-01T00:00:00.000Z",
                                   "1399-12-31T00:00:00.000Z", "10000-01-01T00:00:00.000Z",
                                   "67000-01-01T00:00:00.000Z", "2019-05-00T00:00:00.000Z",
                                   "2019-05-01T10:20:30.99999999999Z", "2019/05/01T10:20:30.123Z"}) {
        VelmorTest::CoreLogCapture capture;
        EXPECT_FALSE(Time::timeFrom8601String(text)) << '"' << text << '"';
        EXPECT_TRUE(capture.onChannel("Time").empty()) << '"' << text << '"';
    }
}

TEST(TimeTest, Iso8601LogsAnUnacceptedZone)
{
    // In these texts the date and time are good and only the zone is refused. The message quotes
    // the zone without its whitespace, so " Z Z" appears as "ZZ" and a missing zone as empty
    // quotes. A lower-case "z" is not accepted.
    const std::pair<std::string, std::string> cases[] = {
        {"2019-05-01T10:20:30.123+01:00", "+01:00"},
        {"2019-05-01T10:20:30.123z", "z"},
        {"2019-05-01T10:20:30.123", ""},
        {"2019-05-01T10:20:30.123 Z Z", "ZZ"},
    };
    for (const auto& [text, zone] : cases) {
        VelmorTest::CoreLogCapture capture;
        EXPECT_FALSE(Time::timeFrom8601String(text)) << '"' << text << '"';
        const auto lines = capture.onChannel("Time");
        ASSERT_EQ(lines.size(), 1u) << '"' << text << '"';
        EXPECT_EQ(lines[0].level, "ERROR");
        EXPECT_EQ(lines[0].message, "Does not calculate offset properly - offset \"" + zone + "\" broke parsing");
    }
}

TEST(TimeTest, LocalShiftsFollowTheZoneInForce)
{
    {
        VelmorTest::ScopedTimeZone zone("Etc/GMT-1"); // one hour east of GMT
        EXPECT_EQ(Time::detail::toLocal(Time::Milliseconds(0)).count(), 3600000);
        EXPECT_EQ(Time::detail::toGMT(Time::Milliseconds(3600000)).count(), 0);
    }
    // A changed TZ takes effect at once.
    VelmorTest::ScopedTimeZone zone("America/New_York");
    // The offset belongs to the date being converted, not to the day the test runs: New York is
    // five hours behind GMT in January and four in July.
    EXPECT_EQ(Time::detail::toLocal(Time::Milliseconds(utcMillis(2019, 1, 15, 12, 0))).count(),
              utcMillis(2019, 1, 15, 7, 0));
    EXPECT_EQ(Time::detail::toLocal(Time::Milliseconds(utcMillis(2019, 7, 15, 12, 0))).count(),
              utcMillis(2019, 7, 15, 8, 0));
}

TEST(TimeTest, ToGMTLandsOnTheRightSideOfADaylightSavingChange)
{
    VelmorTest::ScopedTimeZone zone("Europe/Berlin");
    // Clocks went from 02:00 CET to 03:00 CEST on 2019-03-31 (01:00 GMT).
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {utcMillis(2019, 3, 31, 1, 30), utcMillis(2019, 3, 31, 0, 30)}, // still CET
        {utcMillis(2019, 3, 31, 3, 30), utcMillis(2019, 3, 31, 1, 30)}, // CEST
        {utcMillis(2019, 10, 27, 4, 0), utcMillis(2019, 10, 27, 3, 0)}, // back to CET
    };
    // The offset has to be the one in force at the resulting instant. Local 01:30 read as if it
    // were GMT lies after the change at 01:00 GMT, and taking off the summer offset of two hours
    // would give 23:30. The right answer, with the winter offset of one hour, is 00:30.
    for (const auto& [local, gmt] : cases) {
        EXPECT_EQ(Time::detail::toGMT(Time::Milliseconds(local)).count(), gmt);
    }
}

TEST(TimeTest, DayBoundsCountBackWholeDaysFromLocalMidnight)
{
    VelmorTest::ScopedTimeZone zone("America/New_York");
    std::int64_t today = 0;
    std::int64_t sameDay = 0;
    // Retried should the test straddle midnight.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The start of today is read before and after sameDay. If both readings agree, no midnight
        // passed in between and the two values can be compared.
        today = Time::startOfTodayAsGMTMillis();
        sameDay = Time::startOfDayAsGMTMillis(0);
        if (today == Time::startOfTodayAsGMTMillis()) {
            break;
        }
    }
    EXPECT_EQ(sameDay, today);

    std::time_t now = std::time(nullptr);
    std::tm midnight{};
    ::localtime_r(&now, &midnight);
    midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
    // -1 makes mktime work out whether daylight saving time applies at midnight. The flag taken
    // from the current time would be wrong on a day when the clocks change.
    midnight.tm_isdst = -1;
    EXPECT_EQ(today, std::int64_t(std::mktime(&midnight)) * 1000);

    // A day back is a fixed 86400000 ms, so a bound that lies beyond a clock change is an hour
    // away from local midnight.
    EXPECT_EQ(Time::startOfDayAsGMTMillis(1), today - 86400000);
    // The week bounds count today as one of their days: seven days are today and the six before
    // it, and likewise 13 and 20. The thirty-day bound goes back a full 30 days.
    EXPECT_EQ(Time::startOfOneWeekAgoAsGMTMillis(), today - 6 * 86400000LL);
    EXPECT_EQ(Time::startOfTwoWeeksAgoAsGMTMillis(), today - 13 * 86400000LL);
    EXPECT_EQ(Time::startOfThreeWeeksAgoAsGMTMillis(), today - 20 * 86400000LL);
    EXPECT_EQ(Time::startOfThirtyDaysAgoAsGMTMillis(), today - 30 * 86400000LL);

    // Read before the bound, so that the bound can't be less than one day after it. The minute of
    // slack below allows for a slow run.
    const std::int64_t before = Time::millisecondsSinceEpoch(Time::currentUTCTime());
    const std::int64_t bound = Time::upperSearchBound();
    EXPECT_GE(bound, before + 86400000);
    EXPECT_LT(bound, before + 86400000 + 60000);
}

TEST(TimeTest, CountsTruncateTowardZero)
{
    EXPECT_EQ(Time::millisecondsSinceEpoch(Time::UTCTimePoint(std::chrono::microseconds(-1500))), -1);
    EXPECT_EQ(Time::toInt64Millis(Time::UTCTimePoint(std::chrono::microseconds(2999))), 2);
    EXPECT_EQ(Time::toInt64Millis(Time::SteadyTimePoint(std::chrono::nanoseconds(2999999))), 2);
    // The steady clock counts nanoseconds here, so 7 ms are 7000000.
    EXPECT_EQ(Time::toSteadyTimePointFromMillis(7).time_since_epoch().count(), 7000000);
    const std::int64_t platform = Time::detail::getSystemCurrentTimeMillis();
    EXPECT_LT(std::llabs(platform - Time::millisecondsSinceEpoch(Time::currentUTCTime())), 60000);
}

TEST(TimeTest, DurationTexts)
{
    EXPECT_EQ(Time::toString(Time::Milliseconds(250)), "250ms");
    EXPECT_EQ(Time::toString(std::chrono::seconds(5)), "5s");
    EXPECT_EQ(Time::toString(std::chrono::minutes(3)), "3min");

    // 90061001 ms are 86400000 + 3600000 + 60000 + 1000 + 1, one of each unit from day to
    // millisecond. A year is always 365 days, or 31536000000 ms. For a negative duration each
    // non-zero field carries its own minus sign, which counts toward the padded width: "-1" fills
    // two places and "-01" three.
    const std::pair<std::int64_t, std::string> durations[] = {
        {0, "0 years 0 days 00:00::00.000"},
        {90061001, "0 years 1 days 01:01::01.001"},
        {31536000000LL + 86400000LL + 999, "1 years 1 days 00:00::00.999"},
        {-90061001, "0 years -1 days -1:-1::-1.-01"},
    };
    for (const auto& [ms, text] : durations) {
        EXPECT_EQ(Time::formatDuration(Time::Milliseconds(ms)), text);
    }
}

TEST(TimeTest, StrftimeTextsUseTheLocalZone)
{
    VelmorTest::ScopedTimeZone zone("Etc/GMT-2");
    const Time::UTCTimePoint t(std::chrono::microseconds(may1st * 1000));
    EXPECT_EQ(Time::toString(t, "%Y-%m-%d %H:%M:%S"), "2019-05-01 12:20:30");
    // A steady time is printed as if its count began at the Unix epoch, so 3600 seconds are 01:00
    // GMT and 03:00 in this zone.
    const Time::SteadyTimePoint steady(std::chrono::seconds(3600));
    EXPECT_EQ(Time::toString(steady, "%H:%M"), "03:00");
    const std::tm tm = Time::toTm(0);
    EXPECT_EQ(tm.tm_hour, 2);
    // strftime returns 0 both when the result doesn't fit its buffer and when the result is empty,
    // and either case must end as an empty string.
    EXPECT_EQ(Time::toString(tm, std::string(1100, 'x')), "");
    EXPECT_EQ(Time::toString(tm, ""), "");
}

TEST(TimeTest, DateTimeValuesAndFormattedDates)
{
    EXPECT_EQ(Time::ptimeFromJavaEpoch(2 * 86400000LL + 5),
              ptime(date(1970, 1, 3), boost::posix_time::milliseconds(5)));
    EXPECT_EQ(Time::convertPTimeToString(ptime(date(2019, 5, 1), time_duration(10, 20, 30)), Time::c_sStandardFormat),
              "01-May-2019 10:20:30 AM");
    EXPECT_EQ(Time::convertPTimeToString(ptime(date(2019, 5, 1), time_duration(22, 5, 0)), "%Y/%m/%d %H.%M"),
              "2019/05/01 22.05");

    VelmorTest::ScopedTimeZone zone("Etc/GMT-2");
    // Sub-millisecond digits are dropped on the way to local time.
    const ptime gmt(date(2019, 5, 1), time_duration(10, 20, 30) + boost::posix_time::microseconds(123456));
    EXPECT_EQ(Time::toLocalPtime(gmt), ptime(date(2019, 5, 1), time_duration(12, 20, 30) +
                                                                   boost::posix_time::milliseconds(123)));
    // Unlike convertPTimeToString, which prints the value as it stands, this call shifts to the
    // local zone first: 10:20:30 GMT becomes 12:20:30, and noon counts as PM.
    EXPECT_EQ(Time::convertInt64TimeToString(may1st, Time::c_sStandardFormat), "01-May-2019 12:20:30 PM");
}

} // namespace
