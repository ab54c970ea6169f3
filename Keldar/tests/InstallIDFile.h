#pragma once
// Writes the install identity file with chosen parts into the configuration
// folder, for a test that needs a known identity: call it before the first
// use of InstallID::sharedInstance in the test's process.

#include <string>

namespace VelmorTest {

void writeInstallIDFile(const std::string& devicePart, const std::string& installPart);

} // namespace VelmorTest
