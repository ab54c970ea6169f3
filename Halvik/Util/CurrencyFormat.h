#pragma once
// Internal to the utility library: ICU's currency format for the user's
// locale (LC_MONETARY), made afresh for each use. Include only from .cpp
// files. Null when ICU cannot make one.

#include <unicode/decimfmt.h>

#include <memory>

namespace Halvik::CurrencyFormat {

std::unique_ptr<icu::DecimalFormat> makeForUserLocale();

} // namespace Halvik::CurrencyFormat
