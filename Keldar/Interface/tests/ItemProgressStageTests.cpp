/*
 * Checks how ItemProgressStage turns counts into a fraction: done items plus the part of the items
 * in hand, divided by the total and kept within 0 and 1. A table covers a single stage. The tests
 * after it link stages into parents and children, where a child's own progress becomes part of an
 * item in its parent and a change travels up to the top. The last two use bytes as items and check
 * the size texts.
 */
#include "Keldar/Interface/ItemProgressStage.h"

#include "Keldar/Interface/ProgressStageChanged.h"
#include "Keldar/Interface/tests/EventCounter.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using VelmorTest::EventCounter;

namespace {

// One row of the table: act runs on a fresh stage, then counts, progress and logged assertions are
// compared. The expected counts may be negative or above the total, because the stage keeps them
// as given.
struct CountingCase {
    std::string name;
    std::function<void(ItemProgressStage&)> act;
    std::int64_t done;
    std::int64_t total;
    float progress;
    std::string failedAssertion; // empty: none
};

} // namespace

TEST(ItemProgressStage, CountsGiveTheProgress)
{
    const std::vector<CountingCase> cases = {
        {"no total whatever is done",
         [](ItemProgressStage& s) {
             // With a total of 0 the progress stays 0, whatever was counted, so there is no
             // division by zero.
             s.doneItem();
             s.doneItem();
             s.setCurrentItemProgress(0.5f);
         },
         2, 0, 0.0f, ""},
        {"items added and done",
         [](ItemProgressStage& s) {
             for (int i = 0; i < 4; ++i)
                 s.addItem();
             s.doneItem();
             // One item done and half of the next: (1 + 0.5) / 4 = 0.375.
             s.setCurrentItemProgress(0.5f);
         },
         1, 4, 0.375f, ""},
        {"fraction is clamped",
         [](ItemProgressStage& s) {
             s.addItem();
             // 3.0 is cut to 1 before it is used: (0 + 1) / 1 = 1.
             s.setCurrentItemProgress(3.0f);
         },
         0, 1, 1.0f, ""},
        {"advance by 0 and -3 keeps the counts",
         [](ItemProgressStage& s) {
             s.reset(1, 4);
             s.advance(0);
             // Steps of zero or less are ignored; taking -3 into account would leave -2 done
             // items.
             s.advance(-3);
         },
         1, 4, 0.25f, ""},
        {"advance past the total raises it",
         [](ItemProgressStage& s) {
             s.reset(2, 4);
             s.setCurrentItemProgress(0.5f);
             // 2 + 5 = 7 passes the total of 4, so advance() lifts the total to 7 as well.
             s.advance(5);
         },
         7, 7, 1.0f, ""},
        {"done beyond the total stays at 1",
         [](ItemProgressStage& s) {
             s.reset(4, 4);
             // Unlike advance(), doneItem() leaves the total alone: 5 of 4 would be 1.25, and only
             // the progress is held at 1.
             s.doneItem();
         },
         5, 4, 1.0f, ""},
        {"reset with done above total", [](ItemProgressStage& s) { s.reset(5, 3); }, 5, 3, 1.0f,
         "newDone <= newTotal"},
        {"reset with negative done", [](ItemProgressStage& s) { s.reset(-1, 3); }, -1, 3, 0.0f, "newDone >= 0"},
    };
    for (const CountingCase& c : cases) {
        VelmorTest::CoreLogCapture log;
        ItemProgressStage stage("Processing new files", ProgressStage::Processing);
        c.act(stage);
        EXPECT_EQ(stage.getDoneItems(), c.done) << c.name;
        EXPECT_EQ(stage.getTotalItems(), c.total) << c.name;
        EXPECT_FLOAT_EQ(stage.getStageProgress(), c.progress) << c.name;
        // A reset with impossible counts logs one failed assertion but still stores them: 5 of 3
        // reads as progress 1, and -1 of 3 as 0.
        const auto failed = log.onChannel("ASSERT_FAILED");
        if (c.failedAssertion.empty()) {
            EXPECT_TRUE(failed.empty()) << c.name;
        } else {
            ASSERT_EQ(failed.size(), 1u) << c.name;
            EXPECT_NE(failed[0].message.find(c.failedAssertion), std::string::npos) << failed[0].message;
        }
    }
}

TEST(ItemProgressStage, ChildStandsForTheParentsItemInHand)
{
    const auto parent = boost::make_shared<ItemProgressStage>("Downloading file data", ProgressStage::Download);
    parent->reset(3, 10);

    const auto emptyChild = boost::make_shared<ItemProgressStage>("Download progress", ProgressStage::Download, parent);
    emptyChild->setCurrentItemProgress(0.5f);
    EXPECT_EQ(emptyChild->getStageProgress(), 0.0f);
    // A child without a total has progress 0 even with a fraction set, so the parent stays at 3 /
    // 10.
    EXPECT_FLOAT_EQ(parent->getStageProgress(), 0.3f);

    const auto child = boost::make_shared<ItemProgressStage>("Download progress", ProgressStage::Download, parent);
    child->addItem();
    child->setCurrentItemProgress(0.5f);
    EXPECT_FLOAT_EQ(child->getStageProgress(), 0.5f);
    // The child's half item counts as half of one parent item: (3 + 0.5) / 10 = 0.35. The empty
    // child still adds 0.
    EXPECT_FLOAT_EQ(parent->getStageProgress(), 0.35f);
    // The parent's counts are its owner's business.
    EXPECT_EQ(parent->getDoneItems(), 3);
    EXPECT_EQ(parent->getTotalItems(), 10);
}

TEST(ItemProgressStage, ChildrenInHandAtOnceAddUpAndAnEndedOneNoLongerCounts)
{
    const auto parent = boost::make_shared<ItemProgressStage>("Downloading file data", ProgressStage::Download);
    parent->reset(2, 10);
    std::vector<boost::shared_ptr<ItemProgressStage>> children;
    for (float fraction : {0.5f, 0.25f, 1.0f, 0.75f}) {
        const auto child = boost::make_shared<ItemProgressStage>("Download progress", ProgressStage::Download, parent);
        child->reset(0, 100);
        // The four fractions are exact in binary, so the cast gives 50, 25, 100 and 75 without
        // loss.
        child->advance(static_cast<std::int64_t>(fraction * 100));
        children.push_back(child);
    }
    EXPECT_FLOAT_EQ(parent->getStageProgress(), 0.45f); // (2 + 2.5) / 10

    // Naming the child counts one item and drops that child's share in the same step. Its share
    // was a full 1.0, so the overall value doesn't move.
    parent->doneItem(*children[2]);
    EXPECT_EQ(parent->getDoneItems(), 3);
    EXPECT_FLOAT_EQ(parent->getStageProgress(), 0.45f); // (3 + 1.5) / 10
    // Ends the child without counting an item: its 0.25 is lost and the progress goes back a
    // little.
    parent->endChild(*children[1]);
    EXPECT_EQ(parent->getDoneItems(), 3);
    EXPECT_FLOAT_EQ(parent->getStageProgress(), 0.425f); // (3 + 1.25) / 10

    // What an ended child reports later is its own business.
    children[1]->advance(75);
    children[2]->reset(0, 0);
    EXPECT_FLOAT_EQ(parent->getStageProgress(), 0.425f);
    children[0]->advance(50);
    EXPECT_FLOAT_EQ(parent->getStageProgress(), 0.475f); // (3 + 1.75) / 10

    parent->doneItem();
    // 4 / 10: without a named child, doneItem() counts one item and drops the shares of both
    // children still in hand.
    EXPECT_FLOAT_EQ(parent->getStageProgress(), 0.4f);
}

TEST(ItemProgressStage, ChangesRunUpTheWholeChain)
{
    const auto top = boost::make_shared<ItemProgressStage>("Sync", ProgressStage::Processing);
    top->reset(1, 2);
    const auto middle = boost::make_shared<ItemProgressStage>("Library", ProgressStage::Processing, top);
    middle->reset(0, 2);
    const auto leaf = boost::make_shared<ItemProgressStage>("File", ProgressStage::Download, middle);
    // Bound to the hash of the top stage, so events of the middle and the leaf are not counted.
    // The one event expected is the top's own, set off by a change two levels below.
    EventCounter topEvents(typeid(ProgressStageChanged), top->getHashCode());

    leaf->reset(1, 2); // leaf 0.5, middle 0.25, top 0.625
    EXPECT_FLOAT_EQ(middle->getStageProgress(), 0.25f);
    EXPECT_FLOAT_EQ(top->getStageProgress(), 0.625f);
    EXPECT_EQ(topEvents.settled(), 1);
}

TEST(ItemProgressStage, ByteCountsBeyond2GiB)
{
    // Widened before the shift, so that 3 * GiB, which is 3221225472 and beyond a signed 32-bit
    // integer, is computed in 64 bits.
    constexpr std::int64_t GiB = std::int64_t{1} << 30;
    ItemProgressStage stage("Upload", ProgressStage::Upload);
    stage.reset(0, 6 * GiB);
    stage.advance(3 * GiB);
    EXPECT_EQ(stage.getDoneItems(), 3 * GiB);
    EXPECT_EQ(stage.getTotalItems(), 6 * GiB);
    EXPECT_FLOAT_EQ(stage.getStageProgress(), 0.5f);
    EXPECT_EQ(stage.getFormattedSizePair(), std::make_pair(std::string("3.0 GB"), std::string("6.0 GB")));
    EXPECT_EQ(stage.formattedSizeDoneItems(), "3.0 GB");
    EXPECT_EQ(stage.formattedSizeTotalItems(), "6.0 GB");
}

TEST(ItemProgressStage, SizePairUsesTheUnitOfTheLargerCount)
{
    ItemProgressStage stage("Download progress", ProgressStage::Download);
    stage.reset(512, 3 * 1024 * 1024);
    // Both texts share the unit of the larger count, so 512 bytes round to 0.0 MB here, while the
    // single text below picks its own unit.
    EXPECT_EQ(stage.getFormattedSizePair(), std::make_pair(std::string("0.0 MB"), std::string("3.0 MB")));
    EXPECT_EQ(stage.formattedSizeDoneItems(), "512 Bytes");
}
