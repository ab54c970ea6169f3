#pragma once
// Format: byte counts as the size texts the user interface shows, in units
// of 1024 ("512 Bytes", "1.5 KB", "2.0 MB", "5.0 GB"). Pure functions.

#include <cstdint>
#include <string>
#include <utility>

class Format {
public:
    Format() = delete;

    // A negative count is "an unknown size".
    static std::string getFormattedSize(std::int64_t bytes);
    // Both counts in the unit the larger one calls for, to be shown side by
    // side.
    static std::pair<std::string, std::string> getFormattedSizePair(std::int64_t first, std::int64_t second);
};
