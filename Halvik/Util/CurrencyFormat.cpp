/*
 * Asks ICU for the currency format of the user's monetary locale and hands it out as a
 * DecimalFormat, or null when ICU fails or returns another kind of format.
 */
#include "Halvik/Util/CurrencyFormat.h"

#include "Halvik/Util/UserLocale.h"

namespace Halvik::CurrencyFormat {

std::unique_ptr<icu::DecimalFormat> makeForUserLocale()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createCurrencyInstance(UserLocale::forCategory("LC_MONETARY"), status));
    if (U_FAILURE(status) || !format) {
        return nullptr;
    }
    auto* decimal = dynamic_cast<icu::DecimalFormat*>(format.get());
    if (!decimal) {
        return nullptr;
    }
    // Ownership moves only after the cast has succeeded; until then the first pointer frees the
    // format on an early return.
    format.release();
    return std::unique_ptr<icu::DecimalFormat>(decimal);
}

} // namespace Halvik::CurrencyFormat
