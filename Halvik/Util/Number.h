#pragma once
// Number: a number as JSON values carry it: a boolean, a signed or unsigned
// integer, or a double. Booleans are told apart from the integers 0 and 1:
// when exactly one side of a comparison is a boolean, != is true and every
// other comparison is false; otherwise numbers compare by value (1 == 1.0).
// A value type; any thread.

#include <nlohmann/json_fwd.hpp>

#include <concepts>
#include <cstdint>
#include <optional>
#include <variant>

namespace Halvik {

class Number {
public:
    Number(bool value) : value_(value) {} // NOLINT: numbers convert implicitly
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    Number(T value) // NOLINT
    {
        if constexpr (std::is_signed_v<T>) {
            value_ = int64_t(value);
        } else {
            value_ = uint64_t(value);
        }
    }
    Number(double value) : value_(value) {} // NOLINT

    // Absent for anything that is neither a boolean nor a number.
    static std::optional<Number> fromJson(const nlohmann::json& value);

    bool isBool() const { return std::holds_alternative<bool>(value_); }

    friend bool operator==(const Number& a, const Number& b);
    friend bool operator!=(const Number& a, const Number& b) { return !(a == b); }
    friend bool operator<(const Number& a, const Number& b);
    friend bool operator>(const Number& a, const Number& b) { return b < a; }
    friend bool operator<=(const Number& a, const Number& b);
    friend bool operator>=(const Number& a, const Number& b) { return b <= a; }

private:
    long double magnitude() const;
    std::variant<bool, int64_t, uint64_t, double> value_;
};

} // namespace Halvik
