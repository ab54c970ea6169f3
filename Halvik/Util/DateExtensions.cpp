/*
 * Assembles ISO-like date texts from month and year characters or from numbers, without checking
 * that the date exists.
 */
#include "Halvik/Util/DateExtensions.h"

#include "Halvik/Util/StringExtensions.h"

#include <cstdio>

namespace Halvik {

std::string DateExtensions::mmyyAsIsoDateString(const std::string& mmyy)
{
    using namespace StringExtensions;
    if (countCharacters(mmyy) != 4) {
        return "";
    }
    return "20" + subString(mmyy, 2, 4) + "-" + subString(mmyy, 0, 2) + "-01";
}

std::string DateExtensions::ymdAsIsoDateString(int year, int month, int day)
{
    char buffer[48];
    // Three ints of at most 11 characters, two hyphens and the terminator need 36 bytes, so the
    // text always fits.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
    return buffer;
}

} // namespace Halvik
