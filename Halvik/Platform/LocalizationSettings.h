#pragma once
// LocalizationSettings: the number conventions of the user's locale
// (LC_MONETARY), as a currency formatter for that locale reports them.
// Holds nothing: every read asks afresh, so a change of locale shows at the
// next read. Any thread.

#include <string>

namespace Halvik {

class LocalizationSettings {
public:
    std::string decimalSeparator() const;
    std::string groupingSeparator() const;
    int maximumFractionDigits() const;
    std::string currencySymbol() const;
};

} // namespace Halvik
