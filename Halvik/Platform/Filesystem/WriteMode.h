#pragma once
// How a file write treats an existing file.

#include <optional>

namespace Halvik {

enum class WriteMode : int {
    // Replace the file atomically (or create it).
    createOrTruncate = 0,
    // Add to the end of the file (or create it).
    createOrAppend = 1,
};

// Absent for any value other than 0 and 1.
constexpr std::optional<WriteMode> writeModeFromRawValue(int raw)
{
    if (raw == 0 || raw == 1) {
        return static_cast<WriteMode>(raw);
    }
    return std::nullopt;
}

} // namespace Halvik
