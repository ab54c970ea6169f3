/*
 * Carries dates and byte buffers through JSON as strings, using two shared date formatters and
 * Base64. Each reader first demands a JSON string, then parses it, and raises nlohmann's
 * other_error with id 501 when the text does not fit.
 */
#include "Halvik/Platform/Json/JsonCoding.h"

#include "Halvik/Platform/Platform.h"
#include "Halvik/iOS/PlatformIOS/ByteCoding.h"

namespace Halvik {

namespace {
constexpr const char* jsonLocale = "en_US_POSIX@calendar=iso8601";
constexpr const char* jsonTimeZone = "GMT";
} // namespace

const DateFormatter& jsonDateEncoder()
{
    // Built on the first call, and only once even if several threads arrive together.
    static const DateFormatter formatter(ISODateTimeUTCFormatWithLiteralZ, jsonLocale, jsonTimeZone);
    return formatter;
}

const DateFormatter& jsonDateDecoder()
{
    static const DateFormatter formatter(ISODateTimeUTCFormat, jsonLocale, jsonTimeZone);
    return formatter;
}

void to_json(JsonValue& json, const Date& date)
{
    json = jsonDateEncoder().string(date);
}

void from_json(const JsonValue& json, Date& date)
{
    // Throws nlohmann's type_error when the value is not a string, null included.
    const auto& text = json.get_ref<const std::string&>();
    auto parsed = jsonDateDecoder().date(text);
    if (!parsed) {
        throw JsonValue::other_error::create(501, "Date string does not match format expected by formatter: " + text, &json);
    }
    date = *parsed;
}

void to_json(JsonValue& json, const BytesPtr& bytes)
{
    if (!bytes) {
        json = nullptr;
        return;
    }
    json = bytes->toBase64WithoutLinebreaks();
}

void from_json(const JsonValue& json, BytesPtr& bytes)
{
    if (json.is_null()) {
        bytes = nullptr;
        return;
    }
    const auto& text = json.get_ref<const std::string&>();
    // Strict, unlike the byte factory's reader: nothing outside the alphabet.
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
    // A space or line break is refused before decoding. A misplaced "=" passes this check and is
    // left to the decoder.
    auto decoded = text.find_first_not_of(alphabet) == std::string::npos ? ByteCoding::base64Decode(text) : std::nullopt;
    if (!decoded) {
        throw JsonValue::other_error::create(501, "Encountered Data is not valid Base64.", &json);
    }
    // Reached only after decoding succeeded, so a throw leaves the caller's pointer as it was.
    bytes = Platform::Factory().bytesFactory()->emptyBytes();
    bytes->setByteArray(std::move(*decoded));
}

} // namespace Halvik
