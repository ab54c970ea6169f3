#pragma once
// The days of the week, numbered as the calendar numbers them (Sunday 1).

#include <optional>

namespace Halvik {

enum class DayOfWeek : int {
    sunday = 1,
    monday = 2,
    tuesday = 3,
    wednesday = 4,
    thursday = 5,
    friday = 6,
    saturday = 7,
};

// Absent for any number outside 1 to 7.
constexpr std::optional<DayOfWeek> dayOfWeekFromRawValue(int raw)
{
    if (raw < 1 || raw > 7) {
        return std::nullopt;
    }
    return DayOfWeek(raw);
}

constexpr int rawValue(DayOfWeek day) { return int(day); }

} // namespace Halvik
