// The one test main of every test executable. Each test runs in its own
// process (CTest), so process-wide singletons start fresh for each.

#include "TestSupport/HangWatch.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestProcess.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    VelmorTest::prepareTestProcess();
    VelmorTest::startHangWatch();

    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Work a test left queued (an info record being written, say) must not
    // run into the static destructors of the libraries it uses.
    VelmorTest::drainNamedQueues();
    return result;
}
