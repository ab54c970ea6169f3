/*
 * Reduces a JSON number or boolean to a signed 64-bit integer, giving an absent result where a
 * plain cast would wrap or be undefined.
 */
#include "Halvik/Platform/Json/JsonConversions.h"

#include <cmath>

namespace Halvik {

std::optional<std::int64_t> truncatedInt64(const JsonValue& value)
{
    switch (value.type()) {
    case JsonValue::value_t::boolean:
        return value.get<bool>() ? 1 : 0;
    case JsonValue::value_t::number_integer:
        return value.get<std::int64_t>();
    case JsonValue::value_t::number_unsigned: {
        const auto u = value.get<std::uint64_t>();
        // A larger value, such as 2^63, would turn negative in the cast.
        if (u > static_cast<std::uint64_t>(INT64_MAX)) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(u);
    }
    case JsonValue::value_t::number_float: {
        // Truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
        const double d = std::trunc(value.get<double>());
        // 2^63 is the first double past the range.
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) {
            // NaN ends here too, as it fails both comparisons.
            return std::nullopt;
        }
        return static_cast<std::int64_t>(d);
    }
    default:
        return std::nullopt;
    }
}

} // namespace Halvik
