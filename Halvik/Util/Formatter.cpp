/*
 * Turns printf-style formats and typed arguments into text, and on top of that writes file sizes;
 * currency amounts go through ICU instead. The format is parsed one conversion at a time into a
 * Conversion, which takes its arguments strictly from left to right. formatConversion then checks
 * the argument's kind against the conversion letter before the C library or the padding code sees
 * the value. A conversion that can't be satisfied puts invalidArgument in its place in the output,
 * and parsing goes on after it.
 */
#include "Halvik/Util/Formatter.h"

#include "Halvik/Util/CurrencyFormat.h"
#include "Halvik/Util/StringExtensions.h"
#include "Halvik/Util/UnicodeText.h"

#include <unicode/utf8.h>

#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <optional>

namespace Halvik {

std::string FormatArgument::description() const
{
    // Kind is a cast of the variant's index, so the enumerators must stay in the order of the
    // variant's alternatives.
    switch (kind()) {
    case Kind::signedInteger: return std::to_string(signedValue());
    case Kind::unsignedInteger: return std::to_string(unsignedValue());
    case Kind::floatingPoint: {
        char buffer[64];
        // Without a precision, to_chars writes the shortest text that reads back as the same
        // double, whatever the locale: 0.1 gives 0.1, and 1e300 gives 1e+300. That always fits in
        // 64 characters.
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, floatingValue());
        return std::string(buffer, end);
    }
    case Kind::text: return textValue();
    }
    return {};
}

namespace {
// One parsed conversion, with '*' widths and precisions already taken from
// the arguments.
struct Conversion {
    std::string flags;
    std::optional<int> width;
    // Absent differs from 0: "%f" prints the default six places, while "%.0f" prints none.
    std::optional<int> precision;
    char type = 0;
    bool leftJustified() const { return flags.find('-') != std::string::npos; }
};

// The calling thread formats in the "C" locale for the duration.
class CLocaleScope {
public:
    // uselocale changes the calling thread alone, so other threads keep their decimal separator.
    // The locale object is created once and never freed. If its creation fails, previous_ stays
    // null and both constructor and destructor leave the thread's locale as it was.
    CLocaleScope()
    {
        static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        previous_ = cLocale ? ::uselocale(cLocale) : locale_t(nullptr);
    }
    ~CLocaleScope()
    {
        if (previous_) {
            ::uselocale(previous_);
        }
    }
    // A copy would restore the previous locale a second time, possibly while another scope is
    // still in force.
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous_;
};

// The C library formats exactly one value of the type the conversion text
// names; that text is built here from parsed, checked parts.
template <class T>
std::string formatOne(const Conversion& c, const char* length, char type, T value)
{
    // T must match length and type exactly, since snprintf trusts the text: "ll" goes with a long
    // long, an empty length with a double. Flags "-", width 8, precision 2 and type f build
    // "%-8.2f".
    std::string conversion = "%" + c.flags;
    if (c.width) {
        conversion += std::to_string(*c.width);
    }
    if (c.precision) {
        conversion += "." + std::to_string(*c.precision);
    }
    conversion += length;
    conversion += type;
    CLocaleScope scope;
    // The first call only measures. The second writes n characters plus a terminator, which lands
    // on the string's own terminating null.
    const int n = std::snprintf(nullptr, 0, conversion.c_str(), value);
    if (n < 0) {
        return Formatter::invalidArgument;
    }
    std::string out(size_t(n), '\0');
    std::snprintf(out.data(), out.size() + 1, conversion.c_str(), value);
    return out;
}

std::string padded(std::string text, const Conversion& c)
{
    // Width is measured with countCharacters rather than in bytes, which is why text doesn't go
    // through snprintf's own padding. Width 5 with "abc" adds two blanks; a longer text is never
    // cut. The 0 flag has no effect here.
    const int64_t missing = c.width.value_or(0) - StringExtensions::countCharacters(text);
    if (missing > 0) {
        const std::string blanks(size_t(missing), ' ');
        text = c.leftJustified() ? text + blanks : blanks + text;
    }
    return text;
}

std::optional<std::string> codePointText(int64_t v)
{
    // Surrogates and values beyond 0x10FFFF have no UTF-8 form. 0x20AC passes and becomes the
    // three bytes E2 82 AC; 0 gives a string holding one null byte.
    if (v < 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
        return std::nullopt;
    }
    uint8_t buffer[U8_MAX_LENGTH];
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(buffer, length, U8_MAX_LENGTH, UChar32(v), error);
    (void)error; // a checked scalar always fits
    return std::string(reinterpret_cast<const char*>(buffer), size_t(length));
}

std::optional<std::string> formatInteger(const Conversion& c, const FormatArgument& a)
{
    using K = FormatArgument::Kind;
    const bool isSigned = a.kind() == K::signedInteger;
    if (!isSigned && a.kind() != K::unsignedInteger) {
        return std::nullopt;
    }
    if (c.type == 'd' || c.type == 'i') {
        if (isSigned || a.unsignedValue() <= uint64_t(INT64_MAX)) {
            const auto v = isSigned ? a.signedValue() : int64_t(a.unsignedValue());
            return formatOne(c, "ll", 'd', (long long)v);
        }
        // An unsigned value above INT64_MAX would turn negative as a long long, so it is printed
        // with u: 2^63 comes out as 9223372036854775808.
        return formatOne(c, "ll", 'u', (unsigned long long)a.unsignedValue());
    }
    // A negative value wraps to 64 bits for u, x, X and o, so -1 with "%x" prints sixteen f
    // digits.
    const auto v = isSigned ? (unsigned long long)a.signedValue() : (unsigned long long)a.unsignedValue();
    return formatOne(c, "ll", c.type, v);
}

std::optional<std::string> formatConversion(const Conversion& c, const FormatArgument& a)
{
    using K = FormatArgument::Kind;
    switch (c.type) {
    case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
        return formatInteger(c, a);
    case 'f': case 'F': case 'e': case 'E': case 'g': case 'G':
        // Integers are not converted to double here, so callers must pass a floating-point
        // argument to "%f" and its relatives.
        if (a.kind() != K::floatingPoint) {
            return std::nullopt;
        }
        return formatOne(c, "", c.type, a.floatingValue());
    case 'c': {
        std::optional<std::string> ch;
        if (a.kind() == K::signedInteger) {
            ch = codePointText(a.signedValue());
        } else if (a.kind() == K::unsignedInteger && a.unsignedValue() <= 0x10FFFF) {
            ch = codePointText(int64_t(a.unsignedValue()));
        } else if (a.kind() == K::text && StringExtensions::countCharacters(a.textValue()) == 1) {
            ch = a.textValue();
        }
        return ch ? std::optional<std::string>(padded(*ch, c)) : std::nullopt;
    }
    case 's':
    case '@': {
        // "%s" accepts text arguments only, whereas "%@" accepts every kind through description().
        // For both, the precision is a maximum number of characters, applied before padding.
        if (c.type == 's' && a.kind() != K::text) {
            return std::nullopt;
        }
        std::string text = a.description();
        if (c.precision) {
            text = StringExtensions::left(text, *c.precision);
        }
        return padded(std::move(text), c);
    }
    default:
        return std::nullopt;
    }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads digits into an int, saturating far beyond any sensible width.
int readNumber(const std::string& f, size_t& i)
{
    int64_t n = 0;
    while (i < f.size() && isDigit(f[i])) {
        // Capping at each step keeps n * 10 far from overflow while still consuming all the
        // digits. With no digits the result is 0, so "%.f" means precision 0.
        n = std::min<int64_t>(n * 10 + (f[i++] - '0'), 1'000'000);
    }
    return int(n);
}
} // namespace

std::string Formatter::formatStringWithArgumentsArray(const std::string& format,
                                                      const std::vector<FormatArgument>& arguments)
{
    std::string out;
    out.reserve(format.size() + 16 * arguments.size());
    size_t next = 0; // the next argument
    auto take = [&]() -> const FormatArgument* { return next < arguments.size() ? &arguments[next++] : nullptr; };
    // A wrong or missing argument clears ok rather than stopping, so the conversion still consumes
    // its value argument and later conversions stay lined up with theirs.
    auto takeInt = [&](bool& ok) -> int64_t {
        const FormatArgument* a = take();
        if (a && a->kind() == FormatArgument::Kind::signedInteger) {
            return a->signedValue();
        }
        if (a && a->kind() == FormatArgument::Kind::unsignedInteger && a->unsignedValue() <= uint64_t(INT32_MAX)) {
            return int64_t(a->unsignedValue());
        }
        ok = false;
        return 0;
    };

    for (size_t i = 0; i < format.size();) {
        if (format[i] != '%') {
            const size_t percent = format.find('%', i);
            const size_t end = percent == std::string::npos ? format.size() : percent;
            out.append(format, i, end - i);
            i = end;
            continue;
        }
        ++i;
        Conversion c;
        bool ok = true;
        // strchr also matches the terminating null of its set, so a null character inside the
        // format has to be excluded separately.
        while (i < format.size() && std::strchr("-+ #0", format[i]) && format[i] != '\0') {
            if (c.flags.find(format[i]) == std::string::npos) {
                c.flags += format[i];
            }
            ++i;
        }
        // Stars take their arguments before the value does: "%*.*f" with 8, 2 and 3.14159 gives
        // 3.14 behind four blanks. A negative width means left-justified, so -6 acts as "-" with
        // width 6.
        if (i < format.size() && format[i] == '*') {
            ++i;
            const int64_t w = takeInt(ok);
            if (w < 0) {
                c.flags += '-';
            }
            c.width = int(std::min<int64_t>(w < 0 ? -w : w, 1'000'000));
        } else if (i < format.size() && isDigit(format[i])) {
            c.width = readNumber(format, i);
        }
        if (i < format.size() && format[i] == '.') {
            ++i;
            if (i < format.size() && format[i] == '*') {
                ++i;
                const int64_t p = takeInt(ok);
                // A negative precision counts as none given.
                if (p >= 0) {
                    c.precision = int(std::min<int64_t>(p, 1'000'000));
                }
            } else {
                c.precision = readNumber(format, i);
            }
        }
        // Length modifiers say nothing here: arguments carry their own size.
        while (i < format.size() && std::strchr("hlqjztL", format[i]) && format[i] != '\0') {
            ++i;
        }
        // The format ended inside a conversion, as in "100%".
        if (i >= format.size()) {
            out += invalidArgument;
            break;
        }
        c.type = format[i++];
        // "%%" takes no value argument.
        if (c.type == '%') {
            out += '%';
            continue;
        }
        // The argument is taken even if the conversion letter is unknown. Arguments left over at
        // the end are ignored.
        const FormatArgument* argument = take();
        std::optional<std::string> text;
        if (ok && argument) {
            text = formatConversion(c, *argument);
        }
        out += text ? *text : std::string(invalidArgument);
    }
    return out;
}

std::string Formatter::formatAsBytes(int64_t bytes)
{
    return formatStringWithArgumentsArray("%d Bytes", toCVarArgs(bytes));
}

std::string Formatter::formatAsKilobytes(int64_t bytes)
{
    // Dividing as doubles keeps the tenths and yields the kind that "%.1f" requires.
    return formatStringWithArgumentsArray("%.1f KB", toCVarArgs(double(bytes) / double(Kilobyte)));
}

std::string Formatter::formatAsMegabytes(int64_t bytes)
{
    return formatStringWithArgumentsArray("%.1f MB", toCVarArgs(double(bytes) / double(Megabyte)));
}

std::string Formatter::formatAsGigabytes(int64_t bytes)
{
    return formatStringWithArgumentsArray("%.1f GB", toCVarArgs(double(bytes) / double(Gigabyte)));
}

std::string Formatter::formatFileSize(int64_t bytes)
{
    if (bytes < 0) {
        return "an unknown size";
    }
    // Units are tried from the largest down, so the order matters. Exactly one Gigabyte already
    // counts as gigabytes.
    if (bytes > Gigabyte - 1) {
        return formatAsGigabytes(bytes);
    }
    if (bytes > Megabyte - 1) {
        return formatAsMegabytes(bytes);
    }
    if (bytes > Kilobyte - 1) {
        return formatAsKilobytes(bytes);
    }
    return formatAsBytes(bytes);
}

std::string Formatter::formatAsCurrency(bool currencySymbol, const Decimal& amountDollars,
                                        const std::string& currencyCode, bool majorAmountOnly)
{
    std::string text;
    if (auto format = CurrencyFormat::makeForUserLocale()) {
        UErrorCode status = U_ZERO_ERROR;
        if (!currencyCode.empty()) {
            icu::UnicodeString code = UnicodeText::fromUTF8(currencyCode);
            format->setCurrency(code.getTerminatedBuffer(), status);
            // ICU calls do nothing when handed a failed status, so without this reset the amount
            // would not be formatted at all.
            status = U_ZERO_ERROR; // an unknown code keeps the locale's currency
        }
        if (majorAmountOnly) {
            format->setMaximumFractionDigits(0);
        }
        if (!currencySymbol) {
            icu::DecimalFormatSymbols symbols(*format->getDecimalFormatSymbols());
            symbols.setSymbol(icu::DecimalFormatSymbols::kCurrencySymbol, icu::UnicodeString());
            format->setDecimalFormatSymbols(symbols);
        }
        // The amount reaches ICU as decimal text, which keeps digits a double would lose. If there
        // is no format or ICU fails, text stays empty.
        const std::string decimal = amountDollars.description();
        const icu::Formattable number(icu::StringPiece(decimal.data(), int32_t(decimal.size())), status);
        icu::UnicodeString out;
        if (U_SUCCESS(status)) {
            format->format(number, out, status);
        }
        if (U_SUCCESS(status)) {
            text = UnicodeText::toUTF8(out);
        }
    }
    using StringExtensions::replace;
    // Shortens the symbol only when the caller named the currency: "US$5.00" becomes "$5.00" for
    // USD. With an empty code the locale's text is left alone.
    if (currencyCode == "AUD") {
        text = replace(text, "A$", "$");
    } else if (currencyCode == "JPY") {
        text = replace(replace(text, "JP\xC2\xA5", "\xC2\xA5"), "JPY", "\xC2\xA5");
    } else if (currencyCode == "USD") {
        text = replace(text, "US$", "$");
    }
    return text;
}

std::string Formatter::formatAsMajorCurrency(bool currencySymbol, const Decimal& amountDollars,
                                             const std::string& currencyCode)
{
    // Rounding comes first, so halves go to the even digit by Decimal's rule: 2.5 gives 2 and 3.5
    // gives 4. The last argument then drops the decimal places from the output.
    return formatAsCurrency(currencySymbol, amountDollars.roundedToNDecimals(0), currencyCode, true);
}

std::string Formatter::formatAsMajorCurrencyWithNoSymbol(const Decimal& amount)
{
    return formatAsCurrency(false, amount.roundedToNDecimals(0), "", true);
}

std::string Formatter::formatAsMajorCurrencyWithSymbolAndDefaultCurrency(const Decimal& amount)
{
    return formatAsCurrency(true, amount.roundedToNDecimals(0), "", true);
}

std::string Formatter::formatAsCurrencyWithSymbol(const Decimal& amount, const std::string& currencyCode)
{
    return formatAsCurrency(true, amount, currencyCode, false);
}

std::string Formatter::formatAsCurrencyWithNoSymbol(const Decimal& amount, const std::string& currencyCode)
{
    return formatAsCurrency(false, amount, currencyCode, false);
}

} // namespace Halvik
