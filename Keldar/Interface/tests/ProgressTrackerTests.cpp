/*
 * Tests ProgressTracker, which lists stages, knows a current one and sums them up in one overall
 * progress. The tracker follows the changes of its stages and announces its own under its own
 * hash, which EventCounter counts after the queues have drained. Other tests cover what happens
 * with an empty tracker, an unlisted or null stage, and a stage that outlives its tracker.
 */
#include "Keldar/Interface/ProgressTracker.h"

#include "Keldar/Interface/ItemProgressStage.h"
#include "Keldar/Interface/ProgressStageChanged.h"
#include "Keldar/Interface/ProgressTrackerChanged.h"
#include "Keldar/Interface/tests/EventCounter.h"
#include "Ostrum/ExceptionBase.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <boost/make_shared.hpp>
#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include <stdexcept>

using VelmorTest::EventCounter;

namespace {

// Everything is set before the stage is handed to a tracker, so the setup causes no tracker
// announcements.
ProgressStagePtr makeStage(const std::string& name, float progress, bool contributes = true)
{
    auto stage = boost::make_shared<ProgressStage>(name, ProgressStage::Processing);
    stage->setStageProgress(progress);
    stage->setContributesToOverallProgress(contributes);
    return stage;
}

} // namespace

TEST(ProgressTracker, OverallProgressIsTheMeanOfTheContributingStages)
{
    const auto tracker = boost::make_shared<ProgressTracker>("SyncController's progress tracker");
    EXPECT_EQ(tracker->getOverallProgress(), 0.0f);

    const auto c = makeStage("C", 0.0f, false);
    tracker->addStage(c);
    // The only stage doesn't contribute, so there is nothing to average and the result is 0, as
    // for an empty tracker.
    EXPECT_EQ(tracker->getOverallProgress(), 0.0f);

    tracker->addStage(makeStage("A", 1.0f));
    tracker->addStage(makeStage("B", 0.5f));
    // (1.0 + 0.5) / 2 = 0.75. Counting C as well would give 0.5.
    EXPECT_FLOAT_EQ(tracker->getOverallProgress(), 0.75f);
    // The current stage plays no part.
    tracker->gotoStage(c);
    EXPECT_FLOAT_EQ(tracker->getOverallProgress(), 0.75f);
}

TEST(ProgressTracker, EmptyTrackerHasNoCurrentStage)
{
    VelmorTest::CoreLogCapture log;
    const auto tracker = boost::make_shared<ProgressTracker>("empty");
    // Having no stage to return is reported twice over: an error is logged and an exception
    // thrown.
    EXPECT_THROW(tracker->getCurrentStage(), std::out_of_range);
    ASSERT_EQ(log.onChannel("ProgressTracker").size(), 1u);
    EXPECT_EQ(log.onChannel("ProgressTracker")[0].message, "Tried to get current stage from empty tracker \"empty\"");
    EXPECT_EQ(log.onChannel("ProgressTracker")[0].level, "ERROR");
}

TEST(ProgressTracker, GotoStageMovesAmongListedStagesAndAlwaysAnnounces)
{
    VelmorTest::CoreLogCapture log;
    const auto tracker = boost::make_shared<ProgressTracker>("T");
    const auto first = makeStage("Starting up", 0.0f);
    const auto second = makeStage("Verifying", 0.0f);
    tracker->addStage(first);
    tracker->addStage(second);
    EventCounter events(typeid(ProgressTrackerChanged), tracker->getHashCode());
    // The first stage added is the current one without any gotoStage().
    EXPECT_EQ(tracker->getCurrentStage(), first);

    tracker->gotoStage(second);
    // Going to the stage that is already current is announced again, hence two events.
    tracker->gotoStage(second);
    EXPECT_EQ(tracker->getCurrentStage(), second);
    EXPECT_EQ(events.settled(), 2);

    // An unlisted stage is refused with a log line only: nothing is thrown, the current stage
    // stays and no event goes out.
    tracker->gotoStage(makeStage("Elsewhere", 0.0f));
    EXPECT_EQ(tracker->getCurrentStage(), second);
    EXPECT_EQ(events.settled(), 2);
    ASSERT_EQ(log.onChannel("ProgressTracker").size(), 1u);
    EXPECT_EQ(log.onChannel("ProgressTracker")[0].message, "Stage \"Elsewhere\" not in tracker \"T\"");
}

TEST(ProgressTracker, FollowsItsStagesWithThrottledAnnouncements)
{
    const auto tracker = boost::make_shared<ProgressTracker>("T");
    const auto stage = boost::make_shared<ItemProgressStage>("Downloading file data", ProgressStage::Download);
    tracker->addStage(stage);
    // Adding the same stage again has no effect; a second entry would make three stages below and
    // shift the mean.
    tracker->addStage(stage);
    // A second stage fixed at 0 halves what the first one reports: 1 of 10 becomes 0.05 overall.
    tracker->addStage(makeStage("Rebuilding", 0.0f));
    EXPECT_EQ(tracker->getStages().size(), 2u);
    EventCounter events(typeid(ProgressTrackerChanged), tracker->getHashCode());

    stage->reset(1, 10); // overall 0.05
    EXPECT_EQ(events.settled(), 1);
    stage->reset(11, 100); // overall 0.055: below a hundredth from 0.05
    EXPECT_EQ(events.settled(), 1);
    // The step is measured from the last announced 0.05, not from the silent 0.055.
    stage->reset(2, 10); // overall 0.1
    EXPECT_EQ(events.settled(), 2);
}

TEST(ProgressTracker, StagesOutliveTheirTrackerQuietly)
{
    const auto stage = makeStage("Verifying", 0.0f);
    EventCounter stageEvents(typeid(ProgressStageChanged), stage->getHashCode());
    // Kept outside the block, because the id is needed after the tracker is gone.
    std::int64_t trackerId = 0;
    {
        const auto tracker = boost::make_shared<ProgressTracker>("gone");
        trackerId = tracker->getID();
        tracker->addStage(stage);
    }
    // The bus selects by hash alone, so a counter can listen for a tracker that no longer exists.
    // The stage must still announce its change, and nothing may go out in the tracker's name.
    EventCounter trackerEvents(typeid(ProgressTrackerChanged), static_cast<std::uint64_t>(trackerId));
    stage->setStageProgress(0.5f);
    EXPECT_EQ(stageEvents.settled(), 1);
    EXPECT_EQ(trackerEvents.settled(), 0);
}

TEST(ProgressTracker, AddingAnEmptyStageThrows)
{
    const auto tracker = boost::make_shared<ProgressTracker>("T");
    EXPECT_THROW(tracker->addStage(ProgressStageConstPtr()), Zyr::NullPointerException);
}

TEST(ProgressTracker, IdsComeFromTheirOwnCounter)
{
    const auto first = boost::make_shared<ProgressTracker>("one");
    // A stage created in between must not use up a tracker number, or the second id would be two
    // higher.
    const ProgressStage between("s", ProgressStage::Processing);
    const auto second = boost::make_shared<ProgressTracker>("two");
    EXPECT_EQ(second->getID(), first->getID() + 1);
    EXPECT_EQ(first->getHashCode(), static_cast<std::uint64_t>(first->getID()));
    EXPECT_EQ(ProgressTrackerChanged(first->getID()).getObjectHash(), first->getHashCode());
    EXPECT_EQ(first->getName(), "one");
}
