#pragma once
// RequestPriority: the priority of a queued request. A higher value starts
// earlier; requests of one priority start in the order they were queued.

#include <cstdint>

enum class RequestPriority : std::int32_t {
    Lowest = 0,
    VeryLow = 1,
    Low = 2,
    Normal = 3,
    High = 4,
    Highest = 5,
};
