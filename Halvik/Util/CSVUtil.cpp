/*
 * Builds comma-separated lines by passing each value through escapeString(), which flattens line
 * breaks and quotes the text, and joining the results.
 */
#include "Halvik/Util/CSVUtil.h"

#include "Halvik/Util/StringExtensions.h"

namespace Halvik {

std::string CSVUtil::escapeString(const std::optional<std::string>& value)
{
    using StringExtensions::replace;
    // LF, VT, FF, CR, NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR, one kind after the other.
    static const char* const lineBreaks[] = {"\n", "\v", "\f", "\r", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};
    std::string text = value.value_or("");
    for (const char* lineBreak : lineBreaks) {
        text = replace(text, lineBreak, " ");
    }
    // Inner marks are doubled before the outer pair goes on, so the outer marks stay single: a"b
    // becomes "a""b".
    return "\"" + replace(text, "\"", "\"\"") + "\"";
}

std::string CSVUtil::lineWithStrings(const std::vector<std::string>& values)
{
    std::string line;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            line += ',';
        }
        line += escapeString(values[i]);
    }
    return line + "\n";
}

} // namespace Halvik
