#pragma once
// Range: a location and a length, as the platform's text ranges are given.

#include <cstdint>

namespace Halvik {

struct Range {
    int64_t location = 0;
    int64_t length = 0;

    constexpr int64_t start() const { return location; }
    constexpr int64_t end() const { return location + length; }
    friend constexpr bool operator==(const Range&, const Range&) = default;
};

} // namespace Halvik
