#pragma once
// Decimal: a base-10 number of up to 38 significant digits (a 128-bit
// mantissa) times a power of ten from 10^-128 to 10^127, with a sign, or
// NaN. Amounts of money are kept and rounded in it without passing through
// binary floating point.
//
// The arithmetic operators round a result that needs more than 38 digits
// halves away from zero and throw DecimalError on overflow, underflow and
// division by zero; the rounding functions never throw (an overflow gives
// NaN). Values are immutable; any thread may use them.

#include "Halvik/Util/BaseError.h"

#include <nlohmann/json_fwd.hpp>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Halvik {

class DecimalError : public BaseError {
public:
    using BaseError::BaseError;
};

enum class DecimalRoundingMode {
    plain,   // halves away from zero
    bankers, // halves to the even digit
};

// Rounds to `scale` decimal places (a negative scale rounds to tens, hundreds...).
struct DecimalRoundingBehaviour {
    int16_t scale;
    DecimalRoundingMode mode;
};

// Amounts read from JSON: 3 places, halves away from zero.
inline constexpr DecimalRoundingBehaviour currencyRoundingBehaviour{3, DecimalRoundingMode::plain};

class Decimal {
public:
    constexpr Decimal() = default; // zero
    Decimal(int64_t value);        // NOLINT: integers convert exactly
    Decimal(int value) : Decimal(int64_t(value)) {}
    static Decimal notANumber();
    // "-12.345", "1e-5", "+7"; absent for anything else or out of range.
    static std::optional<Decimal> fromString(std::string_view text);
    // The shortest decimal text that reads back as the same double (1.23456
    // gives 1.23456, not 1.2345600000000000129); NaN for NaN and infinities.
    static Decimal fromDouble(double value);

    bool isNaN() const { return nan_; }
    bool isZero() const { return !nan_ && mantissa_ == 0; }
    bool isNegative() const { return negative_; }
    // Plain notation without exponent ("1.235", "-0.5", "1200", "NaN").
    std::string description() const;
    double doubleValue() const;

    Decimal rounding(const DecimalRoundingBehaviour& behaviour) const;
    // Banker's rounding to n decimal places.
    Decimal roundedToNDecimals(int16_t n) const;
    Decimal negate() const;

    // absent stays absent; a number is rounded with currencyRoundingBehaviour;
    // any other JSON value (text, boolean, object...) gives absent.
    static std::optional<Decimal> currencyAmountFromJson(const nlohmann::json& value);
    static std::optional<Decimal> currencyAmountFromJson(const nlohmann::json* value);
    // A decimal amount is taken as it is, not rounded.
    static std::optional<Decimal> currencyAmountFromJson(const std::optional<Decimal>& value) { return value; }
    nlohmann::json toJson() const;

    std::string formatAsCurrency(bool withCurrencySymbol, const std::string& currencyCode) const;
    std::string formatAsMajorCurrency(bool withCurrencySymbol, const std::string& currencyCode = "") const;

    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    friend Decimal operator/(const Decimal& a, const Decimal& b);
    Decimal& operator+=(const Decimal& b) { return *this = *this + b; }
    Decimal& operator-=(const Decimal& b) { return *this = *this - b; }
    Decimal& operator*=(const Decimal& b) { return *this = *this * b; }
    Decimal& operator/=(const Decimal& b) { return *this = *this / b; }

    // By value (1.50 == 1.5); NaN equals nothing and is unordered.
    friend bool operator==(const Decimal& a, const Decimal& b);
    friend std::partial_ordering operator<=>(const Decimal& a, const Decimal& b);

private:
    friend struct DecimalArithmetic;
    bool negative_ = false;
    bool nan_ = false;
    int exponent_ = 0;
    unsigned __int128 mantissa_ = 0; // below 10^38, no trailing zeros unless the exponent is at its limit
};

} // namespace Halvik
