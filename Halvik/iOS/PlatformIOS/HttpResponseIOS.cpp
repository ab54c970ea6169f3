#include "Halvik/iOS/PlatformIOS/HttpResponseIOS.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace Halvik {

namespace {

std::string_view trimBlanks(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

void HttpHeaderCollector::addLine(std::string_view line)
{
    if (line.substr(0, 5) == "HTTP/") {
        lines_.clear();
        return;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return;
    }
    lines_.emplace_back(std::string(line.substr(0, colon)), std::string(trimBlanks(line.substr(colon + 1))));
}

HttpHeaderMap HttpResponseIOS::parseHeaders() const
{
    HttpHeaderMap headers;
    if (!nsresponse_) {
        return headers;
    }
    // The platform's field list: one value per exact name, in order of
    // first arrival.
    HttpHeaderLines fields;
    std::map<std::string, std::size_t> indexByName;
    for (const auto& [name, value] : nsresponse_->headers) {
        auto [found, added] = indexByName.emplace(name, fields.size());
        if (added) {
            fields.emplace_back(name, value);
        } else {
            fields[found->second].second += "," + value;
        }
    }
    for (auto& [name, value] : fields) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        headers[lower] = std::move(value);
    }
    return headers;
}

} // namespace Halvik
