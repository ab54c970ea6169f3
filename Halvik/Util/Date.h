#pragma once
// Date: a point in time as seconds since 1970-01-01 00:00:00 UTC (a double,
// as the platform's date type keeps it), with the millisecond conversions,
// calendar arithmetic and texts the library's users need.
//
// Calendar functions use the user's calendar (the LC_TIME locale's) and the
// device's time zone, both looked up at every call. Millisecond counts need
// a finite date within the signed 64-bit range. All functions are pure and
// may run on any thread.

#include "Halvik/Util/DateFormatStyle.h"
#include "Halvik/Util/DayOfWeek.h"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace Halvik {

class Date {
public:
    // 1970-01-01 00:00:00 UTC.
    constexpr Date() = default;
    static Date now();
    static constexpr Date fromTimeIntervalSince1970(double seconds) { return Date(seconds); }
    // The date at ms / 1000 seconds.
    static Date fromMillisSince1970(int64_t ms);

    constexpr double timeIntervalSince1970() const { return seconds_; }
    constexpr Date addingTimeInterval(double seconds) const { return Date(seconds_ + seconds); }

    // Seconds x 1000, truncated toward zero.
    int64_t millisSince1970() const;
    // Seconds from this date to now (positive for a past date).
    double secondsElapsed() const;
    int64_t millisSince(const Date& other) const;
    // The start of this date's UTC day. The day is found by floor division,
    // so dates before 1970 fall in their own day, not the one after.
    Date datePart() const;
    int64_t wholeDaysSince(const Date& other) const;
    // Fixed 86,400-second days, not calendar days.
    Date addDays(int64_t days) const;

    int getYear() const;
    int getMonth() const; // 1 to 12
    int getDay() const;   // day of month
    DayOfWeek getDayOfWeek() const;

    // Local midnight of this date's day (the date itself when the calendar
    // cannot make one).
    Date startOfDayLocal() const;
    static Date startOfTodayLocal();
    // Monday's local midnight of the current week; the week ends on Sunday.
    static Date startOfCurrentBusinessWeekLocal();
    static Date startOfCurrentBusinessWeekLocal(const Date& now);
    static Date startOfCurrentMonthLocal();
    static Date startOfCurrentYearLocal();
    static std::optional<Date> localFromComponents(int year, int month, int dayOfMonth);

    std::string format(DateFormatStyle style = DateFormatStyle::mediumDateTime) const;
    std::string toISODateTimeUTC() const;
    // In the pattern, locale "en_US_POSIX" and the device's zone.
    std::string format(const std::string& formatString) const;
    static std::optional<Date> parseFromString(const std::string& text, const std::string& format);
    static std::optional<Date> parseLocalFromString(const std::string& text, const std::string& format);

    // "just now", "5 minutes ago", ..., or the medium date after a week.
    std::string relativeTimeString() const;
    std::string relativeTimeString(const Date& now) const;

    // The current year rounded down to a multiple of 100.
    static int baseYear();
    // Two-digit years: baseYear + (year mod baseYear); 19 -> 2019.
    static int getFullYear(int year);
    static std::optional<int> numberOfDaysInMonth(int month, int year);

    friend constexpr bool operator==(const Date&, const Date&) = default;
    friend constexpr std::partial_ordering operator<=>(const Date& a, const Date& b)
    {
        return a.seconds_ <=> b.seconds_;
    }

private:
    constexpr explicit Date(double seconds) : seconds_(seconds) {}
    double seconds_ = 0.0;
};

// Durations in seconds as a double.
namespace TimeInterval {
// Seconds x 1000, truncated toward zero.
int64_t milliseconds(double seconds);
double fromMilliseconds(int64_t ms);
} // namespace TimeInterval

} // namespace Halvik
