/*
 * Answers each question from a currency formatter built for that one call. The three text answers
 * share one helper, which picks a symbol from the formatter.
 */
#include "Halvik/Platform/LocalizationSettings.h"

#include "Halvik/Util/CurrencyFormat.h"
#include "Halvik/Util/UnicodeText.h"

namespace Halvik {

namespace {
// Gives an empty text when no formatter can be made. The symbols belong to the formatter, so it is
// kept in a local until the text has been copied out.
std::string symbol(icu::DecimalFormatSymbols::ENumberFormatSymbol which)
{
    const auto format = CurrencyFormat::makeForUserLocale();
    return format ? UnicodeText::toUTF8(format->getDecimalFormatSymbols()->getConstSymbol(which)) : std::string();
}
} // namespace

std::string LocalizationSettings::decimalSeparator() const
{
    return symbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
}

std::string LocalizationSettings::groupingSeparator() const
{
    return symbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol);
}

int LocalizationSettings::maximumFractionDigits() const
{
    const auto format = CurrencyFormat::makeForUserLocale();
    return format ? format->getMaximumFractionDigits() : 0;
}

std::string LocalizationSettings::currencySymbol() const
{
    return symbol(icu::DecimalFormatSymbols::kCurrencySymbol);
}

} // namespace Halvik
