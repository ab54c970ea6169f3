/*
 * Builds numbers from JSON and compares them. Each comparison first rejects a boolean paired with
 * a non-boolean, then compares both sides as long double, so mixed signed, unsigned and floating
 * values need no separate cases.
 */
#include "Halvik/Util/Number.h"

#include <nlohmann/json.hpp>

namespace Halvik {

std::optional<Number> Number::fromJson(const nlohmann::json& value)
{
    if (value.is_boolean()) {
        return Number(value.get<bool>());
    }
    // Must come before the integer test, which is also true for unsigned values; otherwise
    // 18446744073709551615 would be read as a signed integer.
    if (value.is_number_unsigned()) {
        return Number(value.get<uint64_t>());
    }
    if (value.is_number_integer()) {
        return Number(value.get<int64_t>());
    }
    if (value.is_number_float()) {
        return Number(value.get<double>());
    }
    return std::nullopt;
}

// Exact for every 64-bit integer and every double (x86-64 long double has a
// 64-bit significand).
long double Number::magnitude() const
{
    return std::visit([](auto v) { return static_cast<long double>(v); }, value_);
}

namespace {
bool exactlyOneIsBool(bool a, bool b) { return a != b; }
} // namespace

bool operator==(const Number& a, const Number& b)
{
    if (exactlyOneIsBool(a.isBool(), b.isBool())) {
        return false;
    }
    return a.magnitude() == b.magnitude();
}

bool operator<(const Number& a, const Number& b)
{
    if (exactlyOneIsBool(a.isBool(), b.isBool())) {
        return false;
    }
    return a.magnitude() < b.magnitude();
}

// Written out rather than derived as !(b < a), which would be true for a boolean against a number
// and for NaN.
bool operator<=(const Number& a, const Number& b)
{
    if (exactlyOneIsBool(a.isBool(), b.isBool())) {
        return false;
    }
    return a.magnitude() <= b.magnitude();
}

} // namespace Halvik
