/*
 * Tests ProgressStage on its own: which changes it announces, how it clamps values, how it keeps
 * errors and where its ids come from. Announcements arrive through the event bus, so an
 * EventCounter bound to the stage's hash counts them, and settled() has to drain the queues before
 * a count is compared.
 */
#include "Keldar/Interface/ProgressStage.h"

#include "Keldar/Interface/ProgressStageChanged.h"
#include "Keldar/Interface/tests/EventCounter.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <boost/make_shared.hpp>
#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

using VelmorTest::EventCounter;

TEST(ProgressStage, AnnouncesStepsOfAHundredthAndEveryFirstMoveOffZero)
{
    const auto stage = boost::make_shared<ProgressStage>("Verifying", ProgressStage::Processing);
    EventCounter events(typeid(ProgressStageChanged), stage->getHashCode());
    // Each value is measured against the last one announced, not the last one set. 0.009 is held
    // back, but 0.02 is 0.016 away from the announced 0.004 and goes out, so small steps can't
    // creep on unnoticed. Reaching 1 earns no announcement by itself.
    struct Step {
        float value;
        int announcedSoFar;
    };
    const Step steps[] = {
        {0.004f, 1}, // first move off zero
        {0.009f, 1}, // 0.005 from the last announcement
        {0.02f, 2},
        {0.995f, 3},
        {1.0f, 3}, // 0.005 from 0.995
        {0.5f, 4},
        {0.0f, 5}, // 0.5 back
        {0.001f, 6}, // off zero again
    };
    for (const Step& step : steps) {
        stage->setStageProgress(step.value);
        // The value is stored at once, also when the step is too small to be announced.
        EXPECT_FLOAT_EQ(stage->getStageProgress(), step.value);
        EXPECT_EQ(events.settled(), step.announcedSoFar) << "after " << step.value;
    }
}

TEST(ProgressStage, ClampsIntoTheUnitRangeLoggingOnlyNegatives)
{
    VelmorTest::CoreLogCapture log;
    ProgressStage stage("Rebuilding", ProgressStage::Processing);
    stage.setStageProgress(-0.5f);
    EXPECT_EQ(stage.getStageProgress(), 0.0f);
    ASSERT_EQ(log.onChannel("ProgressStage").size(), 1u);
    EXPECT_EQ(log.onChannel("ProgressStage")[0].message, "Clamping negative value -0.5 to zero.");
    EXPECT_EQ(log.onChannel("ProgressStage")[0].level, "ERROR");

    stage.setStageProgress(7.0f);
    EXPECT_EQ(stage.getStageProgress(), 1.0f);
    // Still one line: a value above 1 is cut without logging.
    EXPECT_EQ(log.onChannel("ProgressStage").size(), 1u);
}

TEST(ProgressStage, EveryErrorIsAnnouncedAndTheLastOneKept)
{
    const auto stage = boost::make_shared<ProgressStage>("Downloading file data", ProgressStage::Download);
    EventCounter events(typeid(ProgressStageChanged), stage->getHashCode());
    EXPECT_FALSE(stage->hasError());
    EXPECT_EQ(stage->getErrorOrEmpty(), "");

    stage->setError("disk full");
    stage->setError("disk full");
    EXPECT_EQ(events.settled(), 2);
    EXPECT_EQ(stage->getError(), boost::optional<std::string>("disk full"));
    // An empty text is still an error. getErrorOrEmpty() can't tell it from no error, so callers
    // have to ask hasError().
    stage->setError("");
    EXPECT_TRUE(stage->hasError());
    EXPECT_EQ(stage->getErrorOrEmpty(), "");
}

TEST(ProgressStage, IdsComeFromOneCounterAndAreTheHashOfStageAndEvent)
{
    const ProgressStage first("a", ProgressStage::Upload);
    const ProgressStage second("b", ProgressStage::Download);
    // Holds only while no other stage is created between the two.
    EXPECT_EQ(second.getID(), first.getID() + 1);
    EXPECT_EQ(first.getHashCode(), static_cast<std::uint64_t>(first.getID()));
    EXPECT_EQ(first.getName(), "a");
    EXPECT_EQ(second.getType(), ProgressStage::Download);

    // The event is built from the id alone and yields the same hash as the stage, which is what
    // lets a handler subscribe to a single stage.
    const ProgressStageChanged changed(second.getID());
    EXPECT_EQ(changed.getID(), second.getID());
    EXPECT_EQ(changed.getObjectHash(), second.getHashCode());
}

TEST(ProgressStage, ContributionIsSetWithoutAnnouncement)
{
    const auto stage = boost::make_shared<ProgressStage>("Starting up", ProgressStage::Processing);
    EventCounter events(typeid(ProgressStageChanged), stage->getHashCode());
    EXPECT_TRUE(stage->contributesToOverallProgress());
    stage->setContributesToOverallProgress(false);
    EXPECT_FALSE(stage->contributesToOverallProgress());
    EXPECT_EQ(events.settled(), 0);
}
