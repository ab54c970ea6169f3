#pragma once
// The opaque bytes of a notebook's annotations.

#include <cstdint>
#include <vector>

using XMLBytes = std::vector<std::uint8_t>;
