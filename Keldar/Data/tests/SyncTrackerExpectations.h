#pragma once
// Checks of a sync controller's progress tracker shared by the controller's
// tests over doubles and over a real store.

#include "Keldar/Interface/ProgressStage.h"
#include "Keldar/Interface/ProgressTracker.h"

#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

namespace VelmorTest {

// The tracker still leads with the start-up's verification, finished.
inline void expectFinishedVerificationFirst(const boost::shared_ptr<ProgressTracker>& tracker)
{
    ASSERT_TRUE(tracker);
    const auto stages = tracker->getStages();
    ASSERT_FALSE(stages.empty());
    EXPECT_EQ(stages.front()->getName(), "Verifying");
    EXPECT_FLOAT_EQ(stages.front()->getStageProgress(), 1.0f);
}

} // namespace VelmorTest
