#pragma once
// The five task priorities, ordered and hashed by their ordinal.

namespace Halvik {

enum class WorkQueuePriority { veryLow = 0, low = 1, normal = 2, high = 3, veryHigh = 4 };

// The operation queue's priority for a task: ordinal x 4 - 8 (-8 to 8).
constexpr int operationPriority(WorkQueuePriority priority)
{
    return static_cast<int>(priority) * 4 - 8;
}

} // namespace Halvik
