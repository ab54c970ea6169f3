#pragma once
// The process set-up shared by the test main and the fuzz entry points:
// the calling thread becomes the main thread whose loop the main-loop
// helpers turn, zone and locale are fixed so that formatted times and
// numbers are reproducible (a test that needs another one sets it itself),
// and nothing is written to the machine's system log.

#include "Halvik/Async/MainRunLoop.h"
#include "Halvik/Platform/RunningInUnitTests.h"
#include "Halvik/Util/SystemLog.h"

#include <clocale>
#include <cstdlib>
#include <ctime>

namespace VelmorTest {

inline void prepareTestProcess()
{
    Halvik::MainRunLoop::bindToCurrentThread();
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ::setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    Halvik::SystemLog::setSilenced(true);
    Halvik::setRunningInUnitTests(true);
}

} // namespace VelmorTest
