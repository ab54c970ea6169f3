#pragma once
// The announcement rule shared by progress stages and trackers: about a
// hundred announcements per pass from 0 to 1, and the first move away from
// zero always, so that a slow start still shows.

#include <cmath>

namespace ProgressThrottle {

constexpr float minimumStep = 0.01f;

inline bool shouldAnnounce(float lastReported, float next)
{
    return std::fabs(next - lastReported) >= minimumStep || (lastReported == 0.0f && next != 0.0f);
}

} // namespace ProgressThrottle
