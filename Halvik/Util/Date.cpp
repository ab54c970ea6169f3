/*
 * Converts points in time between seconds, milliseconds, calendar fields and texts. UTC day
 * arithmetic works on whole milliseconds through floorDiv(), while local fields and local
 * midnights go through an ICU calendar that calendarAt() makes anew for each use. When the
 * calendar fails, the functions fall back to a neutral value, the input date or an absent result.
 * Texts are written and read by DateFormatter objects made for a single call.
 */
#include "Halvik/Util/Date.h"

#include "Halvik/Util/DateFormatter.h"
#include "Halvik/Util/UserLocale.h"

#include <unicode/calendar.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace Halvik {

namespace {
constexpr int64_t millisPerDay = 86'400'000;
constexpr double secondsPerDay = 86'400.0;

// Rounds the quotient down, where C++ division rounds toward zero. For -1 and 86,400,000 the plain
// quotient is 0 with remainder -1; the signs differ, so the result is -1, the day before the
// epoch.
int64_t floorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The user's calendar in the device's zone, set to the date.
std::unique_ptr<icu::Calendar> calendarAt(const Date& date)
{
    UErrorCode status = U_ZERO_ERROR;
    // ICU adopts the zone passed here, which is why it is released from its owner.
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(
        UserLocale::deviceTimeZone().release(), UserLocale::forCategory("LC_TIME"), status));
    if (U_FAILURE(status) || !calendar) {
        return nullptr;
    }
    // ICU counts time in milliseconds, Date in seconds.
    calendar->setTime(date.timeIntervalSince1970() * 1000.0, status);
    return U_SUCCESS(status) ? std::move(calendar) : nullptr;
}

// Reads one calendar field. Failure gives 0, which the callers see as year 0, month 1 (getMonth()
// adds one), day 0 or, through the fallback in getDayOfWeek(), Sunday.
int field(const Date& date, UCalendarDateFields f)
{
    auto calendar = calendarAt(date);
    if (!calendar) {
        return 0;
    }
    UErrorCode status = U_ZERO_ERROR;
    const int value = calendar->get(f, status);
    return U_SUCCESS(status) ? value : 0;
}

// Sets the day on a calendar that already holds a date of the wanted era.
bool setLocalMidnight(icu::Calendar& calendar, int year, int month, int dayOfMonth)
{
    calendar.set(UCAL_YEAR, year);
    // ICU numbers months from 0, so January is passed as 0.
    calendar.set(UCAL_MONTH, month - 1);
    calendar.set(UCAL_DATE, dayOfMonth);
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    // The calendar still carries the time of day it was set to, so each smaller field has to be
    // cleared down to the milliseconds.
    calendar.set(UCAL_MILLISECOND, 0);
    UErrorCode status = U_ZERO_ERROR;
    // set() only records the fields; asking for the time makes ICU compute it, so a failure shows
    // up here. A calendar is lenient by default and carries excess values over: month 13 becomes
    // the first month of the next year.
    calendar.getTime(status);
    return U_SUCCESS(status);
}
} // namespace

Date Date::now()
{
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return Date(double(micros.count()) / 1e6);
}

Date Date::fromMillisSince1970(int64_t ms)
{
    return Date(double(ms) / 1000.0);
}

int64_t Date::millisSince1970() const
{
    return TimeInterval::milliseconds(seconds_);
}

double Date::secondsElapsed() const
{
    return now().seconds_ - seconds_;
}

int64_t Date::millisSince(const Date& other) const
{
    return millisSince1970() - other.millisSince1970();
}

Date Date::datePart() const
{
    // A date 1 ms before the epoch gives day -1 and so -86,400,000 ms, the start of 1969-12-31
    // UTC.
    return fromMillisSince1970(floorDiv(millisSince1970(), millisPerDay) * millisPerDay);
}

int64_t Date::wholeDaysSince(const Date& other) const
{
    // Counts UTC day boundaries, not elapsed 24-hour spans: from 23:59 to 00:01 the next day is 1.
    // Both operands are day starts, so the division leaves no remainder.
    return floorDiv(datePart().millisSince1970() - other.datePart().millisSince1970(), millisPerDay);
}

Date Date::addDays(int64_t days) const
{
    return Date(seconds_ + double(days) * secondsPerDay);
}

int Date::getYear() const { return field(*this, UCAL_YEAR); }
int Date::getMonth() const { return field(*this, UCAL_MONTH) + 1; }
int Date::getDay() const { return field(*this, UCAL_DATE); }

DayOfWeek Date::getDayOfWeek() const
{
    // The raw value 0 that field() gives on failure is no weekday, so it ends as Sunday.
    return dayOfWeekFromRawValue(field(*this, UCAL_DAY_OF_WEEK)).value_or(DayOfWeek::sunday);
}

std::optional<Date> Date::localFromComponents(int year, int month, int dayOfMonth)
{
    // Starting from now supplies the era, which setLocalMidnight() leaves as it finds it.
    auto calendar = calendarAt(now());
    if (!calendar || !setLocalMidnight(*calendar, year, month, dayOfMonth)) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    const UDate ms = calendar->getTime(status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return Date(ms / 1000.0);
}

Date Date::startOfDayLocal() const
{
    auto calendar = calendarAt(*this);
    if (!calendar) {
        return *this;
    }
    UErrorCode status = U_ZERO_ERROR;
    // ICU calls do nothing once the status holds a failure, so one check after the three reads
    // covers them all. The same calendar is then reused, which keeps this date's own era.
    const int year = calendar->get(UCAL_YEAR, status);
    const int month = calendar->get(UCAL_MONTH, status) + 1;
    const int day = calendar->get(UCAL_DATE, status);
    if (U_FAILURE(status) || !setLocalMidnight(*calendar, year, month, day)) {
        return *this;
    }
    const UDate ms = calendar->getTime(status);
    return U_SUCCESS(status) ? Date(ms / 1000.0) : *this;
}

Date Date::startOfTodayLocal()
{
    return now().startOfDayLocal();
}

Date Date::startOfCurrentBusinessWeekLocal()
{
    return startOfCurrentBusinessWeekLocal(now());
}

Date Date::startOfCurrentBusinessWeekLocal(const Date& now)
{
    const Date today = now.startOfDayLocal();
    const int weekday = rawValue(now.getDayOfWeek()) - 1; // 0 Sunday .. 6 Saturday
    // Sunday closes the week that began six days earlier. Other days go back to Monday: Wednesday
    // is 3, so the shift is 1 - 3 = -2 days.
    if (weekday == 0) {
        return today.addingTimeInterval(-6 * secondsPerDay);
    }
    return today.addingTimeInterval((1 - weekday) * secondsPerDay);
}

Date Date::startOfCurrentMonthLocal()
{
    const Date today = now();
    // When no calendar can be made, the current moment itself is returned, not a midnight.
    return localFromComponents(today.getYear(), today.getMonth(), 1).value_or(today);
}

Date Date::startOfCurrentYearLocal()
{
    const Date today = now();
    return localFromComponents(today.getYear(), 1, 1).value_or(today);
}

std::string Date::format(DateFormatStyle style) const
{
    using S = DateFormatter::Style;
    // A new formatter for each call picks up the user's locale and the device's zone as they are
    // now.
    auto styled = [this](S date, S time) { return DateFormatter(date, time).string(*this); };
    switch (style) {
    case DateFormatStyle::shortDate: return styled(S::shortStyle, S::none);
    case DateFormatStyle::mediumDate: return styled(S::mediumStyle, S::none);
    case DateFormatStyle::longDate: return styled(S::longStyle, S::none);
    case DateFormatStyle::fullDate: return styled(S::fullStyle, S::none);
    case DateFormatStyle::shortDateTime: return styled(S::shortStyle, S::shortStyle);
    case DateFormatStyle::mediumDateTime: return styled(S::mediumStyle, S::mediumStyle);
    case DateFormatStyle::longDateTime: return styled(S::longStyle, S::longStyle);
    case DateFormatStyle::fullDateTime: return styled(S::fullStyle, S::fullStyle);
    case DateFormatStyle::shortTime: return styled(S::none, S::shortStyle);
    case DateFormatStyle::mediumTime: return styled(S::none, S::mediumStyle);
    case DateFormatStyle::longTime: return styled(S::none, S::longStyle);
    case DateFormatStyle::fullTime: return styled(S::none, S::fullStyle);
    case DateFormatStyle::iso8601DateTimeUTC:
        return DateFormatter(ISODateTimeUTCFormat, "en_US_POSIX", "GMT").string(*this);
    case DateFormatStyle::iso8601Date: return DateFormatter("yyyy-MM-dd", "en_US_POSIX", "GMT").string(*this);
    case DateFormatStyle::timeStamp: return DateFormatter("yyyyMMddHHmmss", "en_US_POSIX").string(*this);
    }
    // Reached only when the style holds a number outside the enumeration, for instance after a
    // cast.
    return styled(S::mediumStyle, S::mediumStyle);
}

std::string Date::toISODateTimeUTC() const
{
    return format(DateFormatStyle::iso8601DateTimeUTC);
}

std::string Date::format(const std::string& formatString) const
{
    return DateFormatter(formatString, "en_US_POSIX").string(*this);
}

std::optional<Date> Date::parseFromString(const std::string& text, const std::string& format)
{
    // The text must match the pattern to its end, and a pattern that ICU refuses makes the
    // DateFormatter constructor throw.
    return DateFormatter(format, "en_US_POSIX").date(text);
}

std::optional<Date> Date::parseLocalFromString(const std::string& text, const std::string& format)
{
    // Each call makes its own formatter, which reads the device's zone as it
    // is now; both parse functions therefore follow later zone changes.
    return DateFormatter(format, "en_US_POSIX").date(text);
}

std::string Date::relativeTimeString() const
{
    return relativeTimeString(now());
}

std::string Date::relativeTimeString(const Date& now) const
{
    // The fraction is cut off, so 59.9 seconds count as 59. A date in the future gives a negative
    // number and reads "just now".
    const auto s = int64_t(now.seconds_ - seconds_);
    if (s < 10) {
        return "just now";
    }
    if (s <= 59) {
        return std::to_string(s) + " seconds ago";
    }
    // Each limit is the last second before the next unit reaches two: 119 gives "1 minute ago",
    // 120 gives "2 minutes ago".
    if (s <= 119) {
        return "1 minute ago";
    }
    if (s <= 3599) {
        return std::to_string(s / 60) + " minutes ago";
    }
    if (s <= 7199) {
        return "1 hour ago";
    }
    if (s <= 86'399) {
        return std::to_string(s / 3600) + " hours ago";
    }
    if (s <= 172'799) {
        return "1 day ago";
    }
    if (s <= 604'799) {
        return std::to_string(s / 86'400) + " days ago";
    }
    // From 604,800 seconds, seven days, the date itself is shown.
    return format(DateFormatStyle::mediumDate);
}

int Date::baseYear()
{
    // Integer division drops the last two digits: 2024 / 100 * 100 is 2000. The year is that of
    // the user's calendar.
    return now().getYear() / 100 * 100;
}

int Date::getFullYear(int year)
{
    const int century = baseYear();
    // With a base of 2000, both 24 and 2024 leave the remainder 24 and give 2024.
    return century + year % century;
}

std::optional<int> Date::numberOfDaysInMonth(int month, int year)
{
    auto calendar = calendarAt(now());
    // Day 1 exists in each month, so the calendar stays in the month asked for and does not carry
    // over into the next. The year goes through getFullYear(), so two-digit years are accepted.
    if (!calendar || !setLocalMidnight(*calendar, getFullYear(year), month, 1)) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    // The actual maximum depends on the month and year now set: February 2024 gives 29 in the
    // Gregorian calendar, February 2023 gives 28.
    const int days = calendar->getActualMaximum(UCAL_DAY_OF_MONTH, status);
    return U_SUCCESS(status) ? std::optional<int>(days) : std::nullopt;
}

namespace TimeInterval {
int64_t milliseconds(double seconds)
{
    // The cast cuts toward zero on both sides of the epoch: 1.5 ms becomes 1 and -1.5 ms becomes
    // -1.
    return int64_t(seconds * 1000.0);
}

double fromMilliseconds(int64_t ms)
{
    return double(ms) / 1000.0;
}
} // namespace TimeInterval

} // namespace Halvik
