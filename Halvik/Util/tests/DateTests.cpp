#include "Halvik/Util/BaseError.h"
#include "Halvik/Util/Date.h"
#include "Halvik/Util/DateExtensions.h"
#include "Halvik/Util/DateFormatter.h"
#include "Halvik/Util/tests/ScopedLocale.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Halvik;
using VelmorTest::ScopedLocale;
using VelmorTest::ScopedTimeZone;

namespace {
// 2019-05-01T10:20:30.123Z, a Wednesday.
const Date sample = Date::fromTimeIntervalSince1970(1556706030.123);
constexpr double day = 86400.0;
} // namespace

TEST(Date, MillisecondsTruncateTowardZero)
{
    EXPECT_EQ(Date::fromTimeIntervalSince1970(1.9999).millisSince1970(), 1999);
    EXPECT_EQ(Date::fromTimeIntervalSince1970(-1.5).millisSince1970(), -1500);
    EXPECT_EQ(TimeInterval::milliseconds(2.0005), 2000);
    EXPECT_DOUBLE_EQ(TimeInterval::fromMilliseconds(1500), 1.5);
    EXPECT_EQ(Date::fromMillisSince1970(1556706030123).millisSince1970(), 1556706030123);
    EXPECT_EQ(sample.millisSince(Date::fromTimeIntervalSince1970(1556706029.0)), 1123);
}

TEST(Date, DatePartIsTheUtcDayWhateverTheZone)
{
    for (const char* zone : {"UTC", "America/New_York", "Asia/Tokyo"}) {
        ScopedTimeZone tz(zone);
        EXPECT_EQ(sample.datePart().timeIntervalSince1970(), 1556668800.0) << zone;
    }
}

TEST(Date, DatesBefore1970FallInTheirOwnDay)
{
    // 1969-12-31T12:00Z belongs to 1969-12-31, not to 1970-01-01.
    const Date noonBefore = Date::fromTimeIntervalSince1970(-43200.0);
    EXPECT_EQ(noonBefore.datePart().timeIntervalSince1970(), -day);
    // A birth date: 1950-06-15T08:00Z.
    const Date birth = Date::fromTimeIntervalSince1970(-616896000.0 + 8 * 3600);
    EXPECT_EQ(birth.datePart().format(DateFormatStyle::iso8601Date), "1950-06-15");

    const Date lateOn31st = Date::fromTimeIntervalSince1970(-3600.0); // 1969-12-31T23:00Z
    const Date earlyOn1st = Date::fromTimeIntervalSince1970(3600.0);  // 1970-01-01T01:00Z
    EXPECT_EQ(earlyOn1st.wholeDaysSince(lateOn31st), 1);
    EXPECT_EQ(lateOn31st.wholeDaysSince(earlyOn1st), -1);
    // From 1970 on nothing changes.
    EXPECT_EQ(sample.wholeDaysSince(Date::fromTimeIntervalSince1970(1556668800.0 - 1)), 1);
    EXPECT_EQ(sample.addDays(-2).datePart().timeIntervalSince1970(), 1556668800.0 - 2 * day);
}

TEST(Date, FixedFormats)
{
    EXPECT_EQ(sample.format(DateFormatStyle::iso8601DateTimeUTC), "2019-05-01T10:20:30.123+0000");
    EXPECT_EQ(sample.toISODateTimeUTC(), "2019-05-01T10:20:30.123+0000");
    EXPECT_EQ(sample.format(DateFormatStyle::iso8601Date), "2019-05-01");
    ScopedTimeZone tz("Asia/Tokyo");
    EXPECT_EQ(sample.format(DateFormatStyle::iso8601DateTimeUTC), "2019-05-01T10:20:30.123+0000");
    EXPECT_EQ(sample.format(DateFormatStyle::timeStamp), "20190501192030");
    EXPECT_EQ(sample.format("yyyy-MM-dd HH:mm"), "2019-05-01 19:20");
}

TEST(Date, StyledFormatsFollowTheUserLocaleAndZone)
{
    ScopedLocale locale("en_US.UTF-8");
    ScopedTimeZone tz("America/New_York");
    EXPECT_EQ(sample.format(DateFormatStyle::mediumDate), "May 1, 2019");
    EXPECT_EQ(sample.format(DateFormatStyle::shortTime), "6:20\u202fAM");
    EXPECT_EQ(sample.format(), "May 1, 2019, 6:20:30\u202fAM");
    ScopedLocale german("de_DE.UTF-8");
    EXPECT_EQ(sample.format(DateFormatStyle::mediumDate), "01.05.2019");
}

TEST(Date, ParsingIsStrictAndUsesTheDeviceZone)
{
    ScopedTimeZone tz("Asia/Tokyo");
    const auto parsed = Date::parseFromString("2019-05-01 19:20:30", "yyyy-MM-dd HH:mm:ss");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->timeIntervalSince1970(), 1556706030.0);
    EXPECT_FALSE(Date::parseFromString("2019-05-01 19:20:30x", "yyyy-MM-dd HH:mm:ss"));
    EXPECT_FALSE(Date::parseFromString("2019-13-01 19:20:30", "yyyy-MM-dd HH:mm:ss"));
    EXPECT_FALSE(Date::parseFromString("", "yyyy-MM-dd"));
    {
        ScopedTimeZone utc("UTC");
        const auto local = Date::parseLocalFromString("2019-05-01 10:20:30", "yyyy-MM-dd HH:mm:ss");
        ASSERT_TRUE(local);
        EXPECT_EQ(local->timeIntervalSince1970(), 1556706030.0);
    }
}

TEST(DateFormatter, SharedInstanceFormatsAndReadsFromManyThreads)
{
    const DateFormatter writer(ISODateTimeUTCFormatWithLiteralZ, "en_US_POSIX@calendar=iso8601", "GMT");
    const DateFormatter reader(ISODateTimeUTCFormat, "en_US_POSIX@calendar=iso8601", "GMT");
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                if (writer.string(sample) != "2019-05-01T10:20:30.123Z") {
                    ++wrong;
                }
                const auto d = reader.date("2019-05-01T12:20:30.123+0200");
                if (!d || d->millisSince1970() != 1556706030123) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_THROW(DateFormatter("yyyy", "en_US_POSIX", "No/Such_Zone"), BaseError);
}

TEST(Date, RelativeTimeTexts)
{
    const Date now = sample;
    const struct {
        double secondsAgo;
        std::string text;
    } cases[] = {
        {-30, "just now"},        {0, "just now"},          {9, "just now"},
        {9.99, "just now"},       {10, "10 seconds ago"},   {59, "59 seconds ago"},
        {60, "1 minute ago"},     {119, "1 minute ago"},    {120, "2 minutes ago"},
        {3599, "59 minutes ago"}, {3600, "1 hour ago"},     {7199, "1 hour ago"},
        {7200, "2 hours ago"},    {86399, "23 hours ago"},  {86400, "1 day ago"},
        {172799, "1 day ago"},    {172800, "2 days ago"},   {604799, "6 days ago"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(now.addingTimeInterval(-c.secondsAgo).relativeTimeString(now), c.text) << c.secondsAgo;
    }
    const Date weekAgo = now.addingTimeInterval(-604800);
    EXPECT_EQ(weekAgo.relativeTimeString(now), weekAgo.format(DateFormatStyle::mediumDate));
    // Against the real clock, with room for a slow machine.
    EXPECT_EQ(Date::now().addingTimeInterval(-7230).relativeTimeString(), "2 hours ago");
}

TEST(Date, CalendarFieldsInTheDeviceZone)
{
    EXPECT_EQ(sample.getYear(), 2019);
    EXPECT_EQ(sample.getMonth(), 5);
    EXPECT_EQ(sample.getDay(), 1);
    EXPECT_EQ(sample.getDayOfWeek(), DayOfWeek::wednesday);
    ScopedTimeZone tz("Pacific/Kiritimati"); // UTC+14: already Thursday
    EXPECT_EQ(sample.getDay(), 2);
    EXPECT_EQ(sample.getDayOfWeek(), DayOfWeek::thursday);
}

TEST(Date, DayOfWeekRawValues)
{
    EXPECT_FALSE(dayOfWeekFromRawValue(0));
    EXPECT_FALSE(dayOfWeekFromRawValue(8));
    EXPECT_EQ(rawValue(DayOfWeek::monday), 2);
    EXPECT_EQ(dayOfWeekFromRawValue(1), DayOfWeek::sunday);
    EXPECT_EQ(dayOfWeekFromRawValue(7), DayOfWeek::saturday);
}

TEST(Date, LocalMidnights)
{
    ScopedTimeZone tz("America/New_York");
    const auto midnight = Date::localFromComponents(2019, 5, 1);
    ASSERT_TRUE(midnight);
    EXPECT_EQ(midnight->timeIntervalSince1970(), 1556683200.0); // 04:00Z
    EXPECT_EQ(sample.startOfDayLocal(), *midnight);

    const Date today = Date::startOfTodayLocal();
    EXPECT_LE(today, Date::now());
    EXPECT_EQ(today.format("HH:mm:ss"), "00:00:00");
    EXPECT_EQ(Date::startOfCurrentMonthLocal().format("dd HH:mm"), "01 00:00");
    EXPECT_EQ(Date::startOfCurrentYearLocal().format("MM-dd HH:mm"), "01-01 00:00");
}

TEST(Date, BusinessWeekStartsOnMonday)
{
    ScopedTimeZone tz("Australia/Sydney");
    const Date monday = *Date::localFromComponents(2019, 5, 6);
    const struct {
        int dayOfMonth;
        double hour;
    } cases[] = {{6, 0.5}, {6, 23.5}, {8, 12}, {11, 23}, {12, 9}, {12, 23.9}};
    for (const auto& c : cases) {
        const Date now = Date::localFromComponents(2019, 5, c.dayOfMonth)->addingTimeInterval(c.hour * 3600);
        EXPECT_EQ(Date::startOfCurrentBusinessWeekLocal(now), monday) << c.dayOfMonth << " " << c.hour;
    }
    EXPECT_EQ(monday.format("yyyy-MM-dd HH:mm EEE"), "2019-05-06 00:00 Mon");
    // The Sunday before belongs to the previous week.
    EXPECT_EQ(Date::startOfCurrentBusinessWeekLocal(monday.addingTimeInterval(-3600)),
              *Date::localFromComponents(2019, 4, 29));
}

TEST(Date, TwoDigitYearsAndMonthLengths)
{
    ASSERT_EQ(Date::baseYear(), Date::now().getYear() / 100 * 100);
    EXPECT_EQ(Date::getFullYear(19), Date::baseYear() + 19);
    EXPECT_EQ(Date::getFullYear(Date::baseYear() + 19), Date::baseYear() + 19);
    if (Date::baseYear() == 2000) {
        EXPECT_EQ(Date::numberOfDaysInMonth(2, 20), 29);
        EXPECT_EQ(Date::numberOfDaysInMonth(2, 19), 28);
        EXPECT_EQ(Date::numberOfDaysInMonth(2, 2000), 29);
    }
    EXPECT_EQ(Date::numberOfDaysInMonth(4, 21), 30);
    EXPECT_EQ(Date::numberOfDaysInMonth(12, 21), 31);
}

TEST(DateExtensions, IsoDateTexts)
{
    const struct {
        std::string in, out;
    } cases[] = {{"0519", "2019-05-01"}, {"1223", "2023-12-01"}, {"123", ""}, {"", ""}, {"05190", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(DateExtensions::mmyyAsIsoDateString(c.in), c.out) << c.in;
    }
    EXPECT_EQ(DateExtensions::ymdAsIsoDateString(2019, 5, 1), "2019-05-01");
    EXPECT_EQ(DateExtensions::ymdAsIsoDateString(987, 12, 31), "0987-12-31");
}
