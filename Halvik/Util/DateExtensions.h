#pragma once
// Fixed-form date texts built from their parts.

#include <string>

namespace Halvik {

class DateExtensions {
public:
    DateExtensions() = delete;

    // "MMYY" -> "20YY-MM-01" ("0519" -> "2019-05-01"); the characters are
    // not checked; any other length gives "".
    static std::string mmyyAsIsoDateString(const std::string& mmyy);
    // "%04d-%02d-%02d".
    static std::string ymdAsIsoDateString(int year, int month, int day);
};

} // namespace Halvik
