#pragma once
// The messages that keldar_tests' terminate screen was shown, in order.

#include <string>
#include <vector>

namespace VelmorTest {
std::vector<std::string> shownTerminateScreens();
}
