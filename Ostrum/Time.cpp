#include "Ostrum/Time.h"

#include "Ostrum/Debug/Channel.h"
#include "Ostrum/PosixTime.h"
#include "Ostrum/StringUtil.h"

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/format.hpp>
#include <boost/spirit/include/qi.hpp>

#include <time.h>

namespace Time {

const std::string c_sStandardFormat = "%d-%b-%Y %r";

UTCTimePoint currentUTCTime()
{
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

SteadyTimePoint currentSteadyTime()
{
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now());
}

std::int64_t millisecondsSinceEpoch(UTCTimePoint t)
{
    return t.time_since_epoch().count() / 1000;
}

std::int64_t toInt64Millis(UTCTimePoint t)
{
    return t.time_since_epoch().count() / 1000;
}

std::int64_t toInt64Millis(SteadyTimePoint t)
{
    return t.time_since_epoch().count() / 1000000;
}

SteadyTimePoint toSteadyTimePointFromMillis(std::int64_t ms)
{
    return SteadyTimePoint(std::chrono::nanoseconds(ms * 1000000));
}

std::tm toTm(std::time_t secondsSince1970)
{
    // localtime_r alone keeps the zone it first saw; tzset picks up a
    // changed TZ.
    ::tzset();
    std::tm tm{};
    ::localtime_r(&secondsSince1970, &tm);
    return tm;
}

namespace {

struct Fields {
    int year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0, fraction = 0;
    std::string zone;
};

bool matchIso8601(const std::string& text, Fields& f)
{
    namespace qi = boost::spirit::qi;
    namespace ascii = boost::spirit::ascii;
    auto first = text.begin();
    const auto last = text.end();
    const bool matched = qi::phrase_parse(
        first, last,
        qi::int_ >> '-' >> qi::int_ >> '-' >> qi::int_ >> -qi::lit('T') >> qi::int_ >> ':' >> qi::int_ >> ':'
            >> qi::int_ >> '.' >> qi::int_ >> *qi::char_,
        ascii::space, f.year, f.month, f.day, f.hours, f.minutes, f.seconds, f.fraction, f.zone);
    return matched && first == last;
}

bool isAcceptedZone(const std::string& zone)
{
    return zone == "+0000" || zone == "-0000" || zone == "GMT" || zone == "UTC" || zone == "Z";
}

} // namespace

boost::optional<UTCTimePoint> timeFrom8601String(const std::string& text)
{
    Fields f;
    if (!matchIso8601(text, f)) {
        return boost::none;
    }
    if (!isAcceptedZone(f.zone)) {
        ZYR_ERROR("Time", "Does not calculate offset properly - offset \"{0}\" broke parsing", f.zone);
        return boost::none;
    }
    // The calendar's own types take the year as a 16-bit number: check the
    // range before it could wrap.
    if (f.year < 1400 || f.year > 9999 || f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31) {
        return boost::none;
    }
    try {
        const boost::gregorian::date date(static_cast<unsigned short>(f.year),
                                          static_cast<unsigned short>(f.month),
                                          static_cast<unsigned short>(f.day));
        // The time fields are not range checked: 24:00 is the next day.
        const std::int64_t timeOfDay = std::int64_t(f.hours) * 3600000000LL + std::int64_t(f.minutes) * 60000000LL
                                       + std::int64_t(f.seconds) * 1000000LL + std::int64_t(f.fraction) * 1000LL;
        const boost::posix_time::ptime t(date, boost::posix_time::microseconds(timeOfDay));
        if (t.is_special()) {
            return boost::none;
        }
        return UTCTimePoint(std::chrono::microseconds((t - epoch).total_microseconds()));
    } catch (...) {
        return boost::none;
    }
}

std::int64_t startOfTodayAsGMTMillis()
{
    ::tzset();
    const boost::posix_time::ptime nowLocal = boost::posix_time::microsec_clock::local_time();
    const boost::posix_time::ptime startOfToday(nowLocal.date());
    const boost::posix_time::time_duration durationSinceEpoch = startOfToday - epoch;
    const std::int64_t milliSinceEpoch = durationSinceEpoch.total_microseconds() / 1000;
    ZYR_DEBUG("Time", "nowLocal {0} startOfToday {1} epoch {2} durationSinceEpoch {3} milliSinceEpoch {4}",
              boost::posix_time::to_simple_string(nowLocal), boost::posix_time::to_simple_string(startOfToday),
              boost::posix_time::to_simple_string(epoch), boost::posix_time::to_simple_string(durationSinceEpoch),
              milliSinceEpoch);
    return detail::toGMT(Milliseconds(milliSinceEpoch)).count();
}

std::int64_t startOfDayAsGMTMillis(int days)
{
    return startOfTodayAsGMTMillis() - std::int64_t(days) * 86400000LL;
}

std::int64_t startOfOneWeekAgoAsGMTMillis()
{
    return startOfTodayAsGMTMillis() - 518400000LL;
}

std::int64_t startOfTwoWeeksAgoAsGMTMillis()
{
    return startOfTodayAsGMTMillis() - 1123200000LL;
}

std::int64_t startOfThreeWeeksAgoAsGMTMillis()
{
    return startOfTodayAsGMTMillis() - 1728000000LL;
}

std::int64_t startOfThirtyDaysAgoAsGMTMillis()
{
    return startOfTodayAsGMTMillis() - 2592000000LL;
}

std::int64_t upperSearchBound()
{
    return millisecondsSinceEpoch(currentUTCTime()) + 86400000LL;
}

std::string toString(Milliseconds ms)
{
    return StringUtil::toString(static_cast<long long>(ms.count())) + "ms";
}

std::string toString(std::chrono::seconds s)
{
    return StringUtil::toString(static_cast<long long>(s.count())) + "s";
}

std::string toString(std::chrono::minutes m)
{
    return StringUtil::toString(static_cast<long long>(m.count())) + "min";
}

std::string toString(const std::tm& tm, const std::string& format)
{
    char buffer[1024];
    const std::size_t written = std::strftime(buffer, sizeof buffer, format.c_str(), &tm);
    return std::string(buffer, written);
}

std::string toString(SteadyTimePoint t, const std::string& format)
{
    return toString(toTm(static_cast<std::time_t>(t.time_since_epoch().count() / 1000000000LL)), format);
}

std::string toString(UTCTimePoint t, const std::string& format)
{
    // Whole seconds straight from the stored microseconds: going through the
    // system clock's nanoseconds overflows for years past 2262.
    return toString(toTm(static_cast<std::time_t>(
                        std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count())),
                    format);
}

std::string formatDuration(Milliseconds duration)
{
    const std::int64_t ms = duration.count();
    const std::int64_t years = ms / 31536000000LL;
    const std::int64_t days = ms / 86400000LL - years * 365;
    const std::int64_t hours = ms / 3600000LL - (ms / 86400000LL) * 24;
    const std::int64_t minutes = ms / 60000LL - (ms / 3600000LL) * 60;
    const std::int64_t seconds = ms / 1000LL - (ms / 60000LL) * 60;
    const std::int64_t millis = ms - (ms / 1000LL) * 1000;
    return (boost::format("%1% years %2% days %3$02d:%4$02d::%5$02d.%6$03d") % years % days % hours % minutes % seconds
            % millis)
        .str();
}

std::string convertInt64TimeToString(std::int64_t ms, const std::string& format)
{
    return convertPTimeToString(toLocalPtime(ptimeFromJavaEpoch(ms)), format);
}

} // namespace Time
