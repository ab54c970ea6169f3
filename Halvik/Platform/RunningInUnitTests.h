#pragma once
// Whether the process is a unit-test run. The test executables' main sets
// it before any test runs; a normal run of the program never does, so it
// reads false there. Any thread.

namespace Halvik {

bool runningInUnitTests();
void setRunningInUnitTests(bool running);

} // namespace Halvik
