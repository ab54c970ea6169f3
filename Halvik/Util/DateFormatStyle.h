#pragma once
// How Date::format writes a date. Cases 0 to 11 use the user's locale and the
// device's time zone with the localised date and time styles; 12 to 14 are
// fixed patterns for machines.

namespace Halvik {

enum class DateFormatStyle : int {
    shortDate = 0,
    mediumDate = 1,
    longDate = 2,
    fullDate = 3,
    shortDateTime = 4,
    mediumDateTime = 5,
    longDateTime = 6,
    fullDateTime = 7,
    shortTime = 8,
    mediumTime = 9,
    longTime = 10,
    fullTime = 11,
    iso8601DateTimeUTC = 12, // "yyyy-MM-dd'T'HH:mm:ss.SSSZ", en_US_POSIX, GMT
    iso8601Date = 13,        // "yyyy-MM-dd", en_US_POSIX, GMT
    timeStamp = 14,          // "yyyyMMddHHmmss", en_US_POSIX, the device's zone
};

// Date-format patterns of the formatter (Unicode date-field symbols).
inline constexpr const char* ISODateTimeUTCFormat = "yyyy-MM-dd'T'HH:mm:ss.SSSZ";
inline constexpr const char* ISODateTimeUTCFormatWithLiteralZ = "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'";

} // namespace Halvik
