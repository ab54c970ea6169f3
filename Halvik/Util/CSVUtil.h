#pragma once
// CSVUtil: writes lines of comma-separated values. Every field is quoted,
// line breaks inside a field become blanks and quotation marks are
// doubled, so no field can break its row. Writing only; pure; any thread.

#include <optional>
#include <string>
#include <vector>

namespace Halvik {

class CSVUtil {
public:
    CSVUtil() = delete;

    // One quoted field; an absent value is the empty field ("\"\"").
    static std::string escapeString(const std::optional<std::string>& value);
    // The quoted fields joined by "," and ended by one line feed.
    static std::string lineWithStrings(const std::vector<std::string>& values);
};

} // namespace Halvik
