/*
 * Wraps one ICU date format for writing and strict reading of dates. Both constructors fill an
 * Impl, and string() and date() then lock it, let prepare() refresh the zone where needed, and
 * convert between ICU's milliseconds and Date's seconds. Pattern formatters without a zone id
 * follow the device's zone; the others keep the zone set at construction.
 */
#include "Halvik/Util/DateFormatter.h"

#include "Halvik/Util/BaseError.h"
#include "Halvik/Util/UnicodeText.h"
#include "Halvik/Util/UserLocale.h"

#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>

#include <mutex>

namespace Halvik {

// The state behind one formatter. The lock covers the format because formatting and parsing both
// change ICU's internal calendar, and prepare() replaces its zone.
struct DateFormatter::Impl {
    std::unique_ptr<icu::DateFormat> format;
    bool followsDeviceZone = false;
    std::mutex lock;

    // Call with the lock held, before each use of the format. The format takes ownership of the
    // zone and frees the one it had.
    void prepare()
    {
        if (followsDeviceZone) {
            format->adoptTimeZone(UserLocale::deviceTimeZone().release());
        }
    }
};

namespace {
icu::DateFormat::EStyle icuStyle(DateFormatter::Style style)
{
    switch (style) {
    case DateFormatter::Style::none: return icu::DateFormat::kNone;
    case DateFormatter::Style::shortStyle: return icu::DateFormat::kShort;
    case DateFormatter::Style::mediumStyle: return icu::DateFormat::kMedium;
    case DateFormatter::Style::longStyle: return icu::DateFormat::kLong;
    case DateFormatter::Style::fullStyle: return icu::DateFormat::kFull;
    }
    return icu::DateFormat::kNone;
}

[[noreturn]] void fail(const std::string& what, UErrorCode status)
{
    throw BaseError(what + ": " + u_errorName(status));
}
} // namespace

DateFormatter::DateFormatter(const std::string& pattern, const std::string& localeId,
                             const std::string& timeZoneId)
    : impl_(std::make_unique<Impl>())
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale(localeId.c_str());
    impl_->format = std::make_unique<icu::SimpleDateFormat>(UnicodeText::fromUTF8(pattern), locale, status);
    if (U_FAILURE(status)) {
        fail("Cannot make a date format for \"" + pattern + "\"", status);
    }
    // Without this, ICU would carry excess values over, so that January 32 would be read as
    // February 1.
    impl_->format->setLenient(false);
    if (timeZoneId.empty()) {
        impl_->followsDeviceZone = true;
    } else {
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(UnicodeText::fromUTF8(timeZoneId)));
        // ICU does not fail on an id it cannot resolve but returns its "unknown" zone, so the
        // result has to be compared.
        if (*zone == icu::TimeZone::getUnknown()) {
            throw BaseError("Unknown time zone \"" + timeZoneId + "\"");
        }
        impl_->format->adoptTimeZone(zone.release());
    }
}

DateFormatter::DateFormatter(Style dateStyle, Style timeStyle)
    : impl_(std::make_unique<Impl>())
{
    impl_->format.reset(icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle),
                                                                UserLocale::forCategory("LC_TIME")));
    if (!impl_->format) {
        fail("Cannot make a styled date format", U_UNSUPPORTED_ERROR);
    }
    // followsDeviceZone stays false here, so the zone is fixed from now on.
    impl_->format->adoptTimeZone(UserLocale::deviceTimeZone().release());
}

// These members are defined here because destroying or moving the pointer needs the complete Impl.
// A moved-from formatter has no Impl left; it may only be destroyed or assigned to.
DateFormatter::~DateFormatter() = default;
DateFormatter::DateFormatter(DateFormatter&&) noexcept = default;
DateFormatter& DateFormatter::operator=(DateFormatter&&) noexcept = default;

std::string DateFormatter::string(const Date& date) const
{
    std::lock_guard guard(impl_->lock);
    impl_->prepare();
    icu::UnicodeString out;
    impl_->format->format(date.timeIntervalSince1970() * 1000.0, out);
    return UnicodeText::toUTF8(out);
}

std::optional<Date> DateFormatter::date(const std::string& text) const
{
    const icu::UnicodeString input = UnicodeText::fromUTF8(text);
    std::lock_guard guard(impl_->lock);
    impl_->prepare();
    icu::ParsePosition position(0);
    const UDate ms = impl_->format->parse(input, position);
    // ICU may stop early and still report success, so the end position must equal the input
    // length. With "yyyy-MM-dd", the text "2024-01-05x" stops at 10 of 11 and is absent.
    if (position.getErrorIndex() >= 0 || position.getIndex() == 0 || position.getIndex() != input.length()) {
        return std::nullopt;
    }
    return Date::fromTimeIntervalSince1970(ms / 1000.0);
}

} // namespace Halvik
