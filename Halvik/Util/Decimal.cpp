/*
 * Decimal arithmetic on a sign, a mantissa of up to 38 digits and a power of ten. Each operation
 * widens its operands to big integers, computes there, and hands the result to
 * DecimalArithmetic::make(), which rounds it and fits it into the exponent range. Operators report
 * overflow and underflow by throwing, parsing reports them as absent, and not-a-number passes
 * through arithmetic unchanged. JSON, text and currency conversions are built on these parts.
 */
#include "Halvik/Util/Decimal.h"

#include "Halvik/Util/Formatter.h"

#include <boost/multiprecision/cpp_int.hpp>
#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cmath>

namespace Halvik {

using Big = boost::multiprecision::cpp_int;

namespace {
// A value is mantissa x 10^exponent, with the mantissa below 10^38 and the exponent within these
// two limits.
constexpr int maxDigits = 38;
constexpr int minExponent = -128;
constexpr int maxExponent = 127;

const Big& powerOfTen(int n)
{
    // 10^0 .. 10^400 covers every alignment of two in-range exponents.
    static const std::array<Big, 401> powers = [] {
        std::array<Big, 401> p;
        p[0] = 1;
        for (size_t i = 1; i < p.size(); ++i) {
            p[i] = p[i - 1] * 10;
        }
        return p;
    }();
    // at() throws for an index beyond the table, so callers must keep n between 0 and 400.
    return powers.at(size_t(n));
}

int digitCount(const Big& magnitude)
{
    if (magnitude == 0) {
        return 1;
    }
    // An estimate from the bit length, then corrected.
    int d = int(double(boost::multiprecision::msb(magnitude)) * 0.30103);
    while (d > 0 && magnitude < powerOfTen(d - 1)) {
        --d;
    }
    while (magnitude >= powerOfTen(d)) {
        ++d;
    }
    return d;
}

// Divides the magnitude by 10^drop and rounds; `sticky` says that digits
// beyond the magnitude were already cut off (they were not zero).
Big dropDigits(const Big& magnitude, int drop, DecimalRoundingMode mode, bool sticky)
{
    if (drop <= 0) {
        return magnitude;
    }
    // The widest magnitudes come from parsing and have at most 400 digits, so here the value is
    // under a tenth of the unit and rounds to 0.
    if (drop > 400) {
        return 0;
    }
    Big quotient, remainder;
    boost::multiprecision::divide_qr(magnitude, powerOfTen(drop), quotient, remainder);
    const Big twice = remainder * 2;
    const Big& unit = powerOfTen(drop);
    bool up = false;
    // Comparing twice the remainder with the unit finds the half without fractions. An apparent
    // tie with sticky set lies really above the half, so it goes up.
    if (twice > unit || (twice == unit && sticky)) {
        up = true;
    } else if (twice == unit) {
        // A true tie: plain goes away from zero, the other mode goes to the even neighbour.
        // Dropping one digit from 125 gives 13 in plain and 12 in bankers; 135 gives 14 in both.
        up = mode == DecimalRoundingMode::plain || (quotient & 1) != 0;
    }
    return up ? quotient + 1 : quotient;
}

enum class Outcome { exact, overflow, underflow };
} // namespace

// Builds values from a wide signed mantissa and an exponent, rounding to 38
// digits and into the exponent range.
struct DecimalArithmetic {
    // Brings value x 10^exponent into the stored form and writes it to out. The order matters:
    // surplus digits go first, then the exponent is raised to its minimum, and only then are
    // trailing zeros trimmed. On underflow out is zero, on overflow it is not-a-number; the caller
    // decides whether that is an error.
    static Outcome make(const Big& value, int exponent, bool sticky, DecimalRoundingMode mode, Decimal& out)
    {
        const bool negative = value < 0;
        Big magnitude = negative ? Big(-value) : value;
        // Only a true zero leaves here. A zero with cut-off digits goes on and counts as
        // underflow.
        if (magnitude == 0 && !sticky) {
            out = Decimal();
            return Outcome::exact;
        }
        const int excess = digitCount(magnitude) - maxDigits;
        if (excess > 0) {
            magnitude = dropDigits(magnitude, excess, mode, sticky);
            exponent += excess;
            // Rounding 38 nines up gives 10^38, which has 39 digits; its last digit is 0, so the
            // division loses nothing.
            if (digitCount(magnitude) > maxDigits) { // 99..9 rounded up
                magnitude /= 10;
                ++exponent;
            }
        }
        if (exponent < minExponent) {
            // For 1250 x 10^-130 two digits are dropped; 12.50 is a tie and becomes 13 x 10^-128
            // in plain mode.
            magnitude = dropDigits(magnitude, minExponent - exponent, mode, sticky);
            exponent = minExponent;
        }
        // The value was not zero but nothing of it is left at the smallest exponent.
        if (magnitude == 0) {
            out = Decimal();
            return Outcome::underflow;
        }
        // Trimming stores 1200 as 12 x 10^2, which keeps mantissas short for later operations.
        while (exponent < maxExponent && magnitude % 10 == 0) {
            magnitude /= 10;
            ++exponent;
        }
        // A too large exponent can be traded for free mantissa digits: 5 x 10^130 is kept as 5000
        // x 10^127. Overflow is reported only when the 38 digits are used up.
        while (exponent > maxExponent && digitCount(magnitude) < maxDigits) {
            magnitude *= 10;
            --exponent;
        }
        if (exponent > maxExponent) {
            out = Decimal::notANumber();
            return Outcome::overflow;
        }
        out = Decimal();
        out.negative_ = negative;
        out.exponent_ = exponent;
        // The magnitude is below 10^38 here, which fits in 128 bits. The sign is set only on this
        // path, so a zero made here carries no sign.
        out.mantissa_ = magnitude.convert_to<unsigned __int128>();
        return Outcome::exact;
    }

    static Big signedMantissa(const Decimal& d)
    {
        Big m = Big(d.mantissa_);
        return d.negative_ ? Big(-m) : m;
    }

    // The common end of the four operators: rounds in plain mode and turns a result outside the
    // range into a DecimalError naming the operation.
    static Decimal checked(const Big& value, int exponent, bool sticky, const char* operation)
    {
        Decimal out;
        switch (make(value, exponent, sticky, DecimalRoundingMode::plain, out)) {
        case Outcome::overflow: throw DecimalError(std::string("Decimal overflow in ") + operation);
        case Outcome::underflow: throw DecimalError(std::string("Decimal underflow in ") + operation);
        case Outcome::exact: break;
        }
        return out;
    }

    static Decimal add(const Decimal& a, const Decimal& b, bool subtract)
    {
        if (a.nan_ || b.nan_) {
            return Decimal::notANumber();
        }
        // Both operands are scaled to the smaller exponent, so the sum is exact before rounding:
        // 1.5 + 2 becomes 15 + 20 at exponent -1, giving 3.5. The exponents differ by at most 255,
        // within the table of powers.
        const int e = std::min(a.exponent_, b.exponent_);
        Big left = signedMantissa(a) * powerOfTen(a.exponent_ - e);
        Big right = signedMantissa(b) * powerOfTen(b.exponent_ - e);
        return checked(subtract ? Big(left - right) : Big(left + right), e, false, subtract ? "subtraction" : "addition");
    }

    static Decimal multiply(const Decimal& a, const Decimal& b)
    {
        if (a.nan_ || b.nan_) {
            return Decimal::notANumber();
        }
        // The exact product has at most 76 digits; make() rounds it and brings the summed exponent
        // back into range.
        return checked(signedMantissa(a) * signedMantissa(b), a.exponent_ + b.exponent_, false, "multiplication");
    }

    static Decimal divide(const Decimal& a, const Decimal& b)
    {
        // This test comes before the zero test, so not-a-number divided by zero gives not-a-number
        // and does not throw.
        if (a.nan_ || b.nan_) {
            return Decimal::notANumber();
        }
        if (b.mantissa_ == 0) {
            throw DecimalError("Decimal division by zero");
        }
        if (a.mantissa_ == 0) {
            return Decimal();
        }
        // Enough quotient digits for 38 significant ones and a rounding digit.
        const int shift = maxDigits + 2 + digitCount(Big(b.mantissa_)) - digitCount(Big(a.mantissa_));
        const int scale = std::max(shift, 0);
        Big quotient, remainder;
        boost::multiprecision::divide_qr(Big(a.mantissa_) * powerOfTen(scale), Big(b.mantissa_), quotient,
                                         remainder);
        if (a.negative_ != b.negative_) {
            quotient = -quotient;
        }
        // The scale is taken back out of the exponent. A remainder is passed on as sticky, so a
        // quotient that only looks like a tie is rounded up.
        return checked(quotient, a.exponent_ - b.exponent_ - scale, remainder != 0, "division");
    }

    static Decimal round(const Decimal& d, const DecimalRoundingBehaviour& behaviour)
    {
        // A value with no digits beyond the wanted scale is returned as it is, and so is
        // not-a-number.
        if (d.nan_ || d.exponent_ >= -int(behaviour.scale)) {
            return d;
        }
        // For 2.345, stored as 2345 x 10^-3, and scale 2, one digit is dropped: 2.35 in plain
        // mode, 2.34 in bankers mode.
        const int drop = -int(behaviour.scale) - d.exponent_;
        Big magnitude = dropDigits(Big(d.mantissa_), drop, behaviour.mode, false);
        Decimal out;
        make(d.negative_ ? Big(-magnitude) : magnitude, d.exponent_ + drop, false, behaviour.mode, out);
        return out;
    }

    // Gives -1, 0 or 1 after aligning the exponents. It does not look at the not-a-number flag, so
    // callers must test that first.
    static int compare(const Decimal& a, const Decimal& b)
    {
        const int e = std::min(a.exponent_, b.exponent_);
        const Big left = signedMantissa(a) * powerOfTen(a.exponent_ - e);
        const Big right = signedMantissa(b) * powerOfTen(b.exponent_ - e);
        return left < right ? -1 : (left > right ? 1 : 0);
    }
};

Decimal::Decimal(int64_t value)
{
    // An int64_t has at most 19 digits, so nothing is rounded. The sign is removed on the big
    // integer, where even the smallest int64_t has a positive counterpart.
    DecimalArithmetic::make(Big(value), 0, false, DecimalRoundingMode::plain, *this);
}

Decimal Decimal::notANumber()
{
    Decimal d;
    d.nan_ = true;
    return d;
}

// Reads an optional sign, digits with an optional point, and an optional power of ten. Digits
// after the point lower the exponent: "1.25e3" is 125 with -2 + 3 = 1, thus 1250. "5." and ".5"
// are accepted, while blanks and other characters make the result absent. Digits past the 38th are
// rounded, not refused.
std::optional<Decimal> Decimal::fromString(std::string_view text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i++] == '-';
    }
    Big mantissa = 0;
    int exponent = 0;
    int digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        mantissa = mantissa * 10 + (text[i] - '0');
    }
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
            mantissa = mantissa * 10 + (text[i] - '0');
            --exponent;
        }
    }
    // At least one digit is required. The upper limit, which counts leading zeros too, keeps the
    // magnitude within the table of powers.
    if (digits == 0 || digits > 400) {
        return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        int power = 0;
        const char* first = text.data() + i + 1;
        const char* last = text.data() + text.size();
        // from_chars accepts a minus sign but no plus sign, so the plus is stepped over here.
        if (first != last && *first == '+') {
            ++first;
        }
        const auto [ptr, ec] = std::from_chars(first, last, power);
        if (ec != std::errc() || ptr == first || power < -1000 || power > 1000) {
            return std::nullopt;
        }
        exponent += power;
        i = size_t(ptr - text.data());
    }
    // Anything left after the number refuses the whole text.
    if (i != text.size()) {
        return std::nullopt;
    }
    Decimal out;
    if (DecimalArithmetic::make(negative ? Big(-mantissa) : mantissa, exponent, false, DecimalRoundingMode::plain,
                                out)
        != Outcome::exact) {
        return std::nullopt;
    }
    return out;
}

Decimal Decimal::fromDouble(double value)
{
    if (!std::isfinite(value)) {
        return notANumber();
    }
    char buffer[64];
    // to_chars writes the shortest text that reads back as the same double, so 0.1 becomes exactly
    // 0.1 and not the longer binary value. A double outside the decimal range, such as 1e300, ends
    // as not-a-number.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return fromString(std::string_view(buffer, size_t(end - buffer))).value_or(notANumber());
}

// Writes plain digits without an exponent, in a form that fromString() reads back, except for
// "NaN".
std::string Decimal::description() const
{
    if (nan_) {
        return "NaN";
    }
    std::string digits = Big(mantissa_).str();
    std::string out = negative_ && mantissa_ != 0 ? "-" : "";
    if (exponent_ >= 0) {
        out += digits;
        if (mantissa_ != 0) {
            out.append(size_t(exponent_), '0');
        }
        return out;
    }
    const auto fraction = size_t(-exponent_);
    // Zeros are added in front until one digit stands before the point: 5 x 10^-3 becomes "0005"
    // and then "0.005".
    if (digits.size() <= fraction) {
        digits.insert(0, fraction - digits.size() + 1, '0');
    }
    digits.insert(digits.size() - fraction, 1, '.');
    return out + digits;
}

double Decimal::doubleValue() const
{
    if (nan_) {
        return std::nan("");
    }
    // Going through the text rounds once, to the nearest double; scaling by a power of ten in
    // floating point could add a second error. from_chars does not depend on the locale.
    const std::string text = description();
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

Decimal Decimal::rounding(const DecimalRoundingBehaviour& behaviour) const
{
    return DecimalArithmetic::round(*this, behaviour);
}

Decimal Decimal::roundedToNDecimals(int16_t n) const
{
    return rounding({n, DecimalRoundingMode::bankers});
}

Decimal Decimal::negate() const
{
    // Subtracting from zero leaves zero unsigned and passes not-a-number through.
    return Decimal() - *this;
}

std::optional<Decimal> Decimal::currencyAmountFromJson(const nlohmann::json& value)
{
    if (value.is_number_integer()) {
        // Unsigned numbers go through text because values above the int64_t maximum would not fit
        // the constructor. Integers are not rounded; only floating-point numbers get the currency
        // rounding. Strings, booleans and null give an absent result.
        return value.is_number_unsigned() ? Decimal::fromString(std::to_string(value.get<uint64_t>()))
                                          : std::optional<Decimal>(Decimal(value.get<int64_t>()));
    }
    if (value.is_number_float()) {
        return fromDouble(value.get<double>()).rounding(currencyRoundingBehaviour);
    }
    return std::nullopt;
}

std::optional<Decimal> Decimal::currencyAmountFromJson(const nlohmann::json* value)
{
    return value ? currencyAmountFromJson(*value) : std::nullopt;
}

nlohmann::json Decimal::toJson() const
{
    // The JSON number is a double, so digits beyond its precision of about 17 are lost.
    return nlohmann::json(doubleValue());
}

std::string Decimal::formatAsCurrency(bool withCurrencySymbol, const std::string& currencyCode) const
{
    return Formatter::formatAsCurrency(withCurrencySymbol, *this, currencyCode, false);
}

std::string Decimal::formatAsMajorCurrency(bool withCurrencySymbol, const std::string& currencyCode) const
{
    // Rounds to whole units before formatting, with ties going to the even number: 2.50 becomes 2
    // and 3.50 becomes 4.
    return Formatter::formatAsCurrency(withCurrencySymbol, roundedToNDecimals(0), currencyCode, true);
}

// These operators throw DecimalError when the result leaves the range, and division also does so
// for a zero divisor.
Decimal operator+(const Decimal& a, const Decimal& b) { return DecimalArithmetic::add(a, b, false); }
Decimal operator-(const Decimal& a, const Decimal& b) { return DecimalArithmetic::add(a, b, true); }
Decimal operator*(const Decimal& a, const Decimal& b) { return DecimalArithmetic::multiply(a, b); }
Decimal operator/(const Decimal& a, const Decimal& b) { return DecimalArithmetic::divide(a, b); }

bool operator==(const Decimal& a, const Decimal& b)
{
    // Not-a-number equals nothing, not even itself. Other values are compared by amount, whatever
    // their exponents.
    return !a.nan_ && !b.nan_ && DecimalArithmetic::compare(a, b) == 0;
}

std::partial_ordering operator<=>(const Decimal& a, const Decimal& b)
{
    if (a.nan_ || b.nan_) {
        // Unordered makes <, >, <= and >= all false when either side is not-a-number, so such
        // values must be kept out of sorting.
        return std::partial_ordering::unordered;
    }
    const int c = DecimalArithmetic::compare(a, b);
    return c < 0 ? std::partial_ordering::less
                 : (c > 0 ? std::partial_ordering::greater : std::partial_ordering::equivalent);
}

} // namespace Halvik
