// The sync strip over the running application: the real sync controller
// of the logged-in session's data store, its phases held or failed by the
// loopback server, and what the strip shows and asks as they pass.

#include "OSX/VelmorDocsOSX/ApplicationRuns/Screens/tests/ScreenRunTest.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/SyncStatusViewController.h"

#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <optional>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;

class SyncStripRunTest : public ScreenRunTest {
protected:
    ~SyncStripRunTest() override { strip.reset(); }

    // The strip made as the main window makes it, before the login, then
    // the first sync of the session run to its end.
    void loggedInAndSynced()
    {
        ASSERT_NO_FATAL_FAILURE(startApplication());
        strip = std::make_unique<SyncStatusViewController>();
        ASSERT_NO_FATAL_FAILURE(loginAndFirstSync());
    }

    void loginAndFirstSync()
    {
        const std::size_t ended = syncRunsEnded();
        ASSERT_NO_FATAL_FAILURE(login());
        ASSERT_TRUE(pumpUntil([&] { return inBrowse(); }));
        ASSERT_TRUE(pumpUntil([&] { return syncRunsEnded() > ended && idle(); }, 120s));
        ASSERT_TRUE(pumpUntil([&] { return strip->syncController() && strip->syncController() == sync(); }, 30s));
        ASSERT_TRUE(pumpUntil([&] { return !spinning(); }, 30s));
    }

    boost::shared_ptr<SyncController> sync() const
    {
        const auto controller = getApp()->getSyncController();
        return controller ? controller->getHandle() : nullptr;
    }
    bool idle() const
    {
        const auto controller = sync();
        return controller && !controller->isSyncRequestedOrInProgress();
    }
    // The controller in the document-data phase: running and taking requests.
    bool inDocumentData() const
    {
        const auto controller = sync();
        return controller && controller->isSyncInProgress() && controller->canRequestSync();
    }

    // New bytes for a stored document, so the next sync fetches its node and
    // downloads it again.
    void revise(std::int64_t id, char fill)
    {
        SyncListModel::ServerNode node = nodes.tree().at(id);
        std::string bytes(kMiB / 4, fill);
        node.latestFileHash = FileDownloadModel::sha1Hex(bytes);
        node.size = static_cast<std::int64_t>(bytes.size());
        files.setDocument(id, std::move(bytes));
        nodes.putNode(std::move(node));
    }
    // Change lists begun (first pages asked for) so far.
    std::size_t listsBegun() const
    {
        const std::vector<std::string> pages = nodes.pageRequests();
        return static_cast<std::size_t>(std::count(pages.begin(), pages.end(), "true"));
    }

    bool spinning() const
    {
        return strip->isAnimating() && strip->spin() && strip->spin()->state() == QAbstractAnimation::Running;
    }
    bool barShown() const { return !strip->progressDisplay->isHidden(); }
    std::string text() const { return strip->syncStatusText->text().toStdString(); }

    std::unique_ptr<SyncStatusViewController> strip;
};

TEST_F(SyncStripRunTest, ARequestedSyncSpinsAtOncePollsASecondLaterAndEndsKeepingItsStageName)
{
    ASSERT_NO_FATAL_FAILURE(loggedInAndSynced());
    revise(corpus.documents[0], 'a');
    // The revised document's download waits at the server, so the sync
    // cannot end before the first poll.
    files.closeGate();
    const auto requested = std::chrono::steady_clock::now();
    strip->syncButton->click();
    ASSERT_TRUE(pumpUntil([&] { return spinning(); }, 10s));
    EXPECT_LT(std::chrono::steady_clock::now() - requested, 900ms) << "the spin starts before any poll";
    // A status change can reach the strip before the sync's start, and
    // spins it first; the poll comes with the start.
    ASSERT_TRUE(pumpUntil([&] { return strip->timer() != nullptr; }, 10s));
    ASSERT_GT(strip->timer()->remainingTime(), 0);
    std::optional<std::chrono::steady_clock::time_point> firstPoll;
    QObject::connect(strip->timer(), &QTimer::timeout, strip.get(), [&] {
        if (!firstPoll) {
            firstPoll = std::chrono::steady_clock::now();
        }
    });
    ASSERT_TRUE(pumpUntil([&] { return firstPoll.has_value(); }, 10s));
    EXPECT_GE(*firstPoll - requested, 900ms);
    EXPECT_LT(*firstPoll - requested, 5s);
    EXPECT_TRUE(spinning());

    // The sync goes on through its stages and ends normally: the spin,
    // the poll and the bar go, the last stage's name stays.
    files.openGate();
    std::string lastStage;
    ASSERT_TRUE(pumpUntil([&] {
        if (strip->isAnimating() && !text().empty()) {
            lastStage = text();
        }
        return !strip->isAnimating() && idle();
    }));
    EXPECT_FALSE(spinning());
    EXPECT_FALSE(strip->timer());
    EXPECT_FALSE(barShown());
    ASSERT_FALSE(lastStage.empty()) << "a stage was named while the sync ran";
    EXPECT_EQ(text(), lastStage);
    EXPECT_EQ(files.answers(corpus.documents[0]).back(), 200);
}

TEST_F(SyncStripRunTest, AChangeListFailingOnAnOnlineSessionShowsAFullBarAndFailed)
{
    ASSERT_NO_FATAL_FAILURE(loggedInAndSynced());
    server.reply("GET", SyncListModel::SyncListPath, Reply::text(500, "Internal Server Error"));
    const std::size_t ended = syncRunsEnded();
    strip->syncButton->click();
    ASSERT_TRUE(pumpUntil([&] { return syncRunsEnded() > ended && idle() && text() == "Failed"; }, 120s));
    ASSERT_TRUE(pumpUntil([&] { return !spinning(); }, 10s));
    EXPECT_TRUE(session()->isOnline());
    EXPECT_DOUBLE_EQ(strip->progressValue(), 1.0);
    EXPECT_EQ(text(), "Failed");
    EXPECT_FALSE(strip->timer());
    EXPECT_FALSE(strip->onlineView->isHidden());
    EXPECT_TRUE(strip->offlineView->isHidden());
}

TEST_F(SyncStripRunTest, TheSyncButtonAsksAFollowUpOnlyWhileDocumentsDownloadAndNothingAfterTheViewWent)
{
    ASSERT_NO_FATAL_FAILURE(loggedInAndSynced());
    // No timer syncs: every list begun is one the button or the core's
    // follow-up asked for.
    session()->getConfig()->setScheduledSyncEnabled(false);

    // The change list's phase (the revised node's fetch held): the button
    // asks nothing, so one list is all this sync reads.
    revise(corpus.documents[1], 'b');
    nodes.holdNodesAfter(0);
    std::size_t lists = listsBegun();
    strip->syncButton->click();
    ASSERT_TRUE(pumpUntil([&] { return nodes.heldNodeRequests() > 0; }));
    ASSERT_TRUE(sync()->isSyncInProgress());
    ASSERT_FALSE(sync()->canRequestSync());
    strip->syncButton->click();
    nodes.releaseHeld(true);
    ASSERT_TRUE(pumpUntil([&] { return listsBegun() > lists && idle(); }, 60s));
    EXPECT_EQ(listsBegun(), lists + 1);

    // The document-data phase (the download held): the button asks for
    // another sync once this one ends.
    revise(corpus.documents[2], 'c');
    files.closeGate();
    lists = listsBegun();
    strip->syncButton->click();
    ASSERT_TRUE(pumpUntil([&] { return inDocumentData(); }));
    strip->syncButton->click();
    files.openGate();
    ASSERT_TRUE(pumpUntil([&] { return listsBegun() >= lists + 2 && idle(); }, 60s));
    EXPECT_EQ(listsBegun(), lists + 2);

    // Once the view went the button does nothing, until the next session's
    // store comes.
    strip->viewWillDisappear();
    strip->syncButton->click();
    EXPECT_TRUE(idle());
    EXPECT_FALSE(strip->syncController());
    // (A new session starts its first sync only with timed syncs on.)
    session()->getConfig()->setScheduledSyncEnabled(true);
    ASSERT_NO_FATAL_FAILURE(logout());
    ASSERT_NO_FATAL_FAILURE(loginAndFirstSync());
    session()->getConfig()->setScheduledSyncEnabled(false);
    lists = listsBegun();
    strip->syncButton->click();
    ASSERT_TRUE(pumpUntil([&] { return listsBegun() > lists && idle(); }, 60s));
}

} // namespace
