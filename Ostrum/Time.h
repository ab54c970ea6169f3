#pragma once
// Time: clocks, millisecond counts, the server's ISO-8601 timestamps, day
// bounds for date searches, GMT/local shifts and time texts. Stored and
// exchanged times are GMT milliseconds (signed 64-bit counts since
// 1970-01-01 00:00:00 UTC). Free functions without state: any thread may
// call any of them. Local-time functions read the process's TZ at every
// call, so a zone change takes effect at once. The date-time library's
// values (ptime) are in PosixTime.h, to keep its headers out of here.

#include <boost/optional/optional.hpp>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

namespace Time {

using UTCTimePoint = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;
using SteadyTimePoint = std::chrono::time_point<std::chrono::steady_clock, std::chrono::nanoseconds>;
using SteadyDuration = SteadyTimePoint::duration;
using Milliseconds = std::chrono::milliseconds;

// "%d-%b-%Y %r": the date format of node date texts.
extern const std::string c_sStandardFormat;

UTCTimePoint currentUTCTime();
SteadyTimePoint currentSteadyTime();

std::int64_t millisecondsSinceEpoch(UTCTimePoint t);
std::int64_t toInt64Millis(UTCTimePoint t);
std::int64_t toInt64Millis(SteadyTimePoint t);
SteadyTimePoint toSteadyTimePointFromMillis(std::int64_t ms);
// Local calendar time of a count of seconds since 1970.
std::tm toTm(std::time_t secondsSince1970);

// Accepts "YYYY-MM-DD[T]hh:mm:ss.fff" followed by "Z", "UTC", "GMT", "+0000"
// or "-0000". The fraction digits count milliseconds as one whole number.
// Absent for anything else; a wrong zone is logged, other mismatches are
// not.
boost::optional<UTCTimePoint> timeFrom8601String(const std::string& text);

// Start of the local calendar day, as GMT milliseconds; the week bounds
// count today as one of the week's days (6, 13 and 20 days back).
std::int64_t startOfTodayAsGMTMillis();
std::int64_t startOfDayAsGMTMillis(int days);
std::int64_t startOfOneWeekAgoAsGMTMillis();
std::int64_t startOfTwoWeeksAgoAsGMTMillis();
std::int64_t startOfThreeWeeksAgoAsGMTMillis();
std::int64_t startOfThirtyDaysAgoAsGMTMillis();
// Now plus one day.
std::int64_t upperSearchBound();

std::string toString(Milliseconds ms);
std::string toString(std::chrono::seconds s);
std::string toString(std::chrono::minutes m);
// strftime into 1024 bytes; empty when the result does not fit.
std::string toString(const std::tm& tm, const std::string& format);
std::string toString(SteadyTimePoint t, const std::string& format);
std::string toString(UTCTimePoint t, const std::string& format);

// "Y years D days hh:mm::ss.mmm" (two colons before the seconds).
std::string formatDuration(Milliseconds ms);
// GMT milliseconds shown as local time in a date-time library format.
std::string convertInt64TimeToString(std::int64_t ms, const std::string& format);

namespace detail {

std::int64_t getSystemCurrentTimeMillis();
// Shifts by the system zone's offset from GMT at the instant concerned.
Milliseconds toGMT(Milliseconds local);
Milliseconds toLocal(Milliseconds gmt);

} // namespace detail

} // namespace Time
