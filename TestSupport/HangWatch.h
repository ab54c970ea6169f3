#pragma once
// A test process that is still running after the seconds named by
// VELMOR_TEST_HANG_SECONDS (CTest sets it a little under the test's time
// limit) writes every thread's stack to its standard error through gdb, so
// a hang on a CI machine leaves more than a time-out behind. Nothing
// happens without the variable or without gdb.

namespace VelmorTest {

void startHangWatch();

} // namespace VelmorTest
