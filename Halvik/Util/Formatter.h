#pragma once
// Formatter: printf-style formatting with "%@", byte-size texts and amounts
// of money.
//
// formatString is our own printf: each conversion ("%" flags width
// precision length conversion, with d i u x X o f F e E g G c s @ %) is
// parsed, checked against the kind of its argument and formatted on its
// own, in the "C" locale; the runtime format text never reaches the C
// library together with a variable argument list. A conversion whose
// argument is missing or of the wrong kind, and any other conversion
// ("%n", "%p", ...), print `invalidArgument` instead. Positional arguments
// ("%1$@") are not supported. "%@" prints any argument: a text as it is, a
// number in its plain form. Arguments are used in order; extra ones are
// ignored.
//
// Currency texts use ICU's currency format for the user's locale
// (LC_MONETARY). Every function is pure and may run on any thread.

#include "Halvik/Util/Decimal.h"
#include "Halvik/Util/FormatArgument.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Halvik {

inline constexpr int64_t Kilobyte = 1024;
inline constexpr int64_t Megabyte = 1048576;
inline constexpr int64_t Gigabyte = 1073741824;

class Formatter {
public:
    Formatter() = delete;

    static constexpr const char* invalidArgument = "(?)";

    template <class... Args>
    static std::string formatString(const std::string& format, const Args&... args)
    {
        return formatStringWithArgumentsArray(format, toCVarArgs(args...));
    }
    static std::string formatStringWithArgumentsArray(const std::string& format,
                                                      const std::vector<FormatArgument>& arguments);
    template <class... Args>
    static std::vector<FormatArgument> toCVarArgs(const Args&... values)
    {
        return {FormatArgument::from(values)...};
    }

    static std::string formatAsBytes(int64_t bytes);     // "%d Bytes"
    static std::string formatAsKilobytes(int64_t bytes); // "%.1f KB"
    static std::string formatAsMegabytes(int64_t bytes); // "%.1f MB"
    static std::string formatAsGigabytes(int64_t bytes); // "%.1f GB"
    // The largest unit the size reaches; "an unknown size" when negative.
    static std::string formatFileSize(int64_t bytes);

    // An empty currency code keeps the locale's currency. Without the symbol
    // only the number shows, with the locale's spacing and sign. "A$",
    // "JP¥"/"JPY" and "US$" become "$", "¥" and "$" for AUD, JPY and USD.
    static std::string formatAsCurrency(bool currencySymbol, const Decimal& amountDollars,
                                        const std::string& currencyCode, bool majorAmountOnly = false);
    // Rounded to whole units (banker's rounding) and shown without fraction digits.
    static std::string formatAsMajorCurrency(bool currencySymbol, const Decimal& amountDollars,
                                             const std::string& currencyCode = "");
    static std::string formatAsMajorCurrencyWithNoSymbol(const Decimal& amount);
    static std::string formatAsMajorCurrencyWithSymbolAndDefaultCurrency(const Decimal& amount);
    static std::string formatAsCurrencyWithSymbol(const Decimal& amount, const std::string& currencyCode);
    static std::string formatAsCurrencyWithNoSymbol(const Decimal& amount, const std::string& currencyCode);
};

} // namespace Halvik
