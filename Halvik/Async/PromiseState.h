/*
 * Names the stages of a promise, stored in one byte.
 */
#pragma once

#include <cstdint>

namespace Halvik {

enum class PromiseState : std::uint8_t { pending = 0, fulfilled = 1, rejected = 2 };

} // namespace Halvik
