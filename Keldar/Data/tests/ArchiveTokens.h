#pragma once
// Editing a text archive the tests wrote: its leading tokens (counts, ids,
// flags, versions) are separated by white space.

#include <cctype>
#include <stdexcept>
#include <string>

namespace ArchiveTokens {

// The archive with its token at `index` (from 0) replaced by `value`.
inline std::string withToken(const std::string& archive, std::size_t index, const std::string& value)
{
    std::size_t pos = 0;
    for (std::size_t i = 0;; ++i) {
        while (pos < archive.size() && std::isspace(static_cast<unsigned char>(archive[pos]))) {
            ++pos;
        }
        std::size_t end = pos;
        while (end < archive.size() && !std::isspace(static_cast<unsigned char>(archive[end]))) {
            ++end;
        }
        if (pos == archive.size()) {
            throw std::out_of_range("archive token");
        }
        if (i == index) {
            return archive.substr(0, pos) + value + archive.substr(end);
        }
        pos = end;
    }
}

} // namespace ArchiveTokens
