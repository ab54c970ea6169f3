#pragma once
// DateFormatter: writes and reads dates with one ICU date format.
//
// A pattern formatter has a fixed pattern (Unicode date-field symbols), a
// locale id (which may carry "@calendar=iso8601") and a time zone id; an
// empty zone id means the device's zone, looked up again at every call so
// that later changes of the zone apply. A styled formatter uses the user's
// locale (LC_TIME) and the device's zone as they are when it is made.
//
// Parsing is strict: the whole text must match the pattern, otherwise the
// result is absent. One instance may be shared by any number of threads;
// calls on it serialise on its own lock (ICU formats are not re-entrant).

#include "Halvik/Util/Date.h"

#include <memory>
#include <optional>
#include <string>

namespace Halvik {

class DateFormatter {
public:
    // The localised styles, numbered as the platform numbers them.
    enum class Style : int { none = 0, shortStyle = 1, mediumStyle = 2, longStyle = 3, fullStyle = 4 };

    // Throws BaseError when ICU refuses the pattern, locale or zone.
    explicit DateFormatter(const std::string& pattern, const std::string& localeId = "en_US_POSIX",
                           const std::string& timeZoneId = "");
    DateFormatter(Style dateStyle, Style timeStyle);
    ~DateFormatter();
    DateFormatter(DateFormatter&&) noexcept;
    DateFormatter& operator=(DateFormatter&&) noexcept;
    DateFormatter(const DateFormatter&) = delete;
    DateFormatter& operator=(const DateFormatter&) = delete;

    std::string string(const Date& date) const;
    std::optional<Date> date(const std::string& text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Halvik
