// The test main of programs with Qt code: the common test main's set-up,
// and the offscreen application (made on first use) ended after the tests,
// once the work they left queued has run.

#include "Pontrel/application/EventBusStatics.h"
#include "TestSupport/HangWatch.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/Qt/QtTestSupport.h"
#include "TestSupport/TestProcess.h"

#include "Halvik/Async/WorkQueues.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    VelmorTest::prepareTestProcess();
    VelmorTest::startHangWatch();

    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    VelmorTest::drainNamedQueues();
    // The bridge's deliveries too: a node item's handler still running would
    // meet the bridge's statics as the process ends.
    VelmorTest::drainQueues({Pontrel::EventBusStatics::workQueue(), Halvik::WorkQueues::Main()});
    VelmorTest::endQtApplication();
    return result;
}
