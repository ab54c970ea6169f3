// The sync strip over a session logged in to the loopback server and its
// data store, whose sync controller is scripted (phase, progress, stage) so
// each look can be reached on purpose; the events travel the process's real
// bus to the strip's main-thread target.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/SyncStatusViewController.h"

#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Data/SyncEvents.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/Interface/ProgressStage.h"
#include "Keldar/Interface/ProgressTracker.h"
#include "Keldar/Server/ServerStatus.h"
#include "Keldar/Security/AuthTokenController.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "Ostrum/EventBus.h"
#include "Pontrel/Managers/AlertManagerOSX.h"
#include "Pontrel/application/InteropInit.h"
#include "TestSupport/Qt/QtTestSupport.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QWindow>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;

// The store's sync controller, in the phase and with the progress the test
// sets; records what the strip asks of it.
class ScriptedSync : public SyncControllerRecorder {
public:
    bool canRequestSync() const override { return canRequest; }
    bool isSyncInProgress() const override { return inProgress; }
    boost::shared_ptr<ProgressTracker> getProgressTracker() override { return tracker; }
    boost::shared_ptr<ProgressTracker> getProgressTracker() const override { return tracker; }
    void syncRequested(bool forget) override
    {
        if (throwOnRequest) {
            throw std::runtime_error("refused");
        }
        SyncControllerRecorder::syncRequested(forget);
    }

    bool canRequest = true;
    bool inProgress = false;
    bool throwOnRequest = false;
    boost::shared_ptr<ProgressTracker> tracker;
};

// A tracker of one stage at the given progress.
class OneStage {
public:
    explicit OneStage(const std::string& name, float progress)
        : tracker(boost::make_shared<ProgressTracker>("sync")),
          stage(boost::make_shared<ProgressStage>(name, ProgressStage::Download))
    {
        tracker->addStage(stage);
        set(progress);
    }
    void set(float progress) { stage->setStageProgress(progress); }

    boost::shared_ptr<ProgressTracker> tracker;
    boost::shared_ptr<ProgressStage> stage;
};

class SyncStatusViewTest : public LoggedInLoopbackTest {
protected:
    SyncStatusViewTest()
    {
        useShippedResources();
        Pontrel::InteropInit::load();
        qtApplication();
    }
    ~SyncStatusViewTest() override
    {
        Pontrel::AlertManager::instance()->dismissNextWithButton.reset();
        strip.reset();
    }

    void start()
    {
        DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
        // A copy, not this: a store made on a worker thread as the test ends
        // (the session coming back online) must not read a member already gone.
        makers.syncController = [sync = sync](const DataStorePtr&) { return sync; };
        ASSERT_NO_FATAL_FAILURE(loginAndOpenStore(makers));
        strip = std::make_unique<SyncStatusViewController>();
        raise(boost::make_shared<ServerStatus::DataStoreAvailable>(store));
        ASSERT_TRUE(pumpQtUntil([&] { return strip->syncController() == sync; }));
    }

    static void raise(const EventPtr& event) { EventBus::sharedInstance().raise(event, DispatchType::WorkerThread); }

    // Raised off the main thread; true once the strip handled it.
    bool raiseAndSettle(const EventPtr& event, const std::function<bool()>& handled)
    {
        raise(event);
        return pumpQtUntil(handled, 10s);
    }

    bool spinning() const { return strip->isAnimating() && strip->spin() && strip->spin()->state() == QAbstractAnimation::Running; }
    bool barShown() const { return !strip->progressDisplay->isHidden(); }
    std::string text() const { return strip->syncStatusText->text().toStdString(); }

    boost::shared_ptr<ScriptedSync> sync = boost::make_shared<ScriptedSync>();
    std::unique_ptr<SyncStatusViewController> strip;
};

TEST_F(SyncStatusViewTest, ARequestedSyncSpinsAtOncePollsASecondLaterAndEndsKeepingItsStageName)
{
    ASSERT_NO_FATAL_FAILURE(start());
    OneStage stage("Checking the server", 0);
    sync->tracker = stage.tracker;
    sync->inProgress = true;

    const auto requested = std::chrono::steady_clock::now();
    ASSERT_TRUE(raiseAndSettle(boost::make_shared<SyncEvents::SyncWasRequested>(), [&] { return spinning(); }));
    ASSERT_TRUE(strip->timer());
    EXPECT_EQ(strip->spin()->loopCount(), -1);
    EXPECT_EQ(strip->spin()->duration(), SyncStatusViewController::kTurnMs);
    EXPECT_LT(strip->spin()->endValue().toDouble(), 361.0);
    EXPECT_GT(strip->spin()->endValue().toDouble(), strip->spin()->startValue().toDouble()) << "clockwise";

    // A second request (raised here, on the main thread, so handled before
    // the raise returns): still one animation and one timer.
    EventBus::sharedInstance().raise(boost::make_shared<SyncEvents::SyncWasRequested>(), DispatchType::Now);
    EXPECT_EQ(strip->findChildren<QVariantAnimation*>().size(), 1);
    EXPECT_EQ(strip->findChildren<QTimer*>().size(), 1);

    // The first poll comes about a second after the request: the stage's
    // name appears then, the bar still hidden at 0.
    ASSERT_TRUE(pumpQtUntil([&] { return text() == "Checking the server"; }, 5s));
    const auto polled = std::chrono::steady_clock::now() - requested;
    EXPECT_GE(polled, 900ms);
    EXPECT_LT(polled, 4s);
    EXPECT_FALSE(barShown());

    struct Step {
        float progress;
        double shown;
    };
    // (A stage clamps its own value at 1, so the whole is never above it.)
    for (const Step step : {Step{0.4f, 0.4}, Step{1.0f, 1.0}}) {
        stage.set(step.progress);
        ASSERT_TRUE(raiseAndSettle(boost::make_shared<SyncEvents::UploadsDone>(),
                                   [&] { return std::abs(strip->progressValue() - step.shown) < 1e-3; }))
            << step.progress;
        EXPECT_TRUE(barShown());
    }

    // The end: no spin, no bar, no poll; the stage's name stays.
    sync->inProgress = false;
    ASSERT_TRUE(raiseAndSettle(boost::make_shared<ServerStatus::SyncStatusChanged>(sync), [&] { return !spinning(); }));
    EXPECT_FALSE(barShown());
    EXPECT_FALSE(strip->timer());
    EXPECT_EQ(text(), "Checking the server");
}

TEST_F(SyncStatusViewTest, FailuresShowFailedOnlineAndTheOfflineLookWhenTheServerIsGone)
{
    ASSERT_NO_FATAL_FAILURE(start());
    OneStage stage("Downloading documents", 0.5f);
    sync->tracker = stage.tracker;
    sync->inProgress = true;
    ASSERT_TRUE(raiseAndSettle(boost::make_shared<SyncEvents::SyncWasRequested>(), [&] { return spinning(); }));

    ASSERT_TRUE(session->isOnline());
    ASSERT_TRUE(raiseAndSettle(boost::make_shared<SyncEvents::OnlineSyncFailed>(), [&] { return text() == "Failed"; }));
    EXPECT_DOUBLE_EQ(strip->progressValue(), 1.0);
    EXPECT_FALSE(spinning());
    EXPECT_FALSE(strip->onlineView->isHidden());

    // The server stops: the session's next check finds it gone.
    server.stopListening();
    session->getMiddlewareTokenController()->tryValidateOnline();
    ASSERT_TRUE(pumpQtUntil([&] { return !session->isOnline(); }, 60s));
    ASSERT_TRUE(pumpQtUntil([&] { return strip->onlineView->isHidden() && !strip->offlineView->isHidden(); }, 30s));

    // The offline dialog: OK does nothing; "Try to Connect" asks a sync,
    // and a controller that throws is ignored.
    auto alerts = Pontrel::AlertManager::instance();
    sync->inProgress = false;
    struct Answer {
        std::int64_t button;
        bool throws;
        std::size_t requests;
    };
    for (const Answer answer : {Answer{Pontrel::AlertManagerOSX::firstButtonResponse + 1, false, 0},
                                Answer{Pontrel::AlertManagerOSX::firstButtonResponse, false, 1},
                                Answer{Pontrel::AlertManagerOSX::firstButtonResponse, true, 1}}) {
        sync->throwOnRequest = answer.throws;
        alerts->dismissNextWithButton = answer.button;
        EXPECT_NO_THROW(strip->showDialog());
        EXPECT_EQ(sync->count("syncRequested"), answer.requests) << answer.button;
    }
    alerts->dismissNextWithButton.reset();

    server.resumeListening();
    ASSERT_TRUE(raiseAndSettle(boost::make_shared<ServerStatus::CameOnline>(session),
                               [&] { return !strip->onlineView->isHidden() && strip->offlineView->isHidden(); }));
    EXPECT_EQ(text(), "");
}

TEST_F(SyncStatusViewTest, TheSyncButtonAsksAFollowUpOnlyInTheDocumentDataPhaseAndNothingWithoutAStore)
{
    ASSERT_NO_FATAL_FAILURE(start());
    struct Phase {
        const char* what;
        bool inProgress;
        bool canRequest;
        std::size_t requests;
        std::size_t retries;
    };
    const Phase phases[] = {
        {"idle", false, true, 1, 0},
        {"document data", true, true, 1, 1},
        {"another phase", true, false, 1, 1},
    };
    for (const Phase& phase : phases) {
        sync->inProgress = phase.inProgress;
        sync->canRequest = phase.canRequest;
        strip->syncButton->click();
        EXPECT_EQ(sync->count("syncRequested"), phase.requests) << phase.what;
        EXPECT_EQ(sync->count("setNeedsRetry(true)"), phase.retries) << phase.what;
    }

    sync->inProgress = false;
    sync->canRequest = true;
    strip->viewWillDisappear();
    strip->syncButton->click();
    EXPECT_EQ(sync->count("syncRequested"), 1u) << "no controller after the view went";
    ASSERT_TRUE(raiseAndSettle(boost::make_shared<ServerStatus::DataStoreAvailable>(store),
                               [&] { return strip->syncController() == sync; }));
    strip->syncButton->click();
    EXPECT_EQ(sync->count("syncRequested"), 2u);
}

// The strip's looks on a private X server.
TEST(SyncStatusViewOnX11, TheOnlineSyncingFailedAndOfflineLooks)
{
    useShippedResources();
    Pontrel::InteropInit::load();
    XvfbServer xvfb;
    ASSERT_TRUE(xvfb.running());
    qtApplicationOn("xcb");
    SyncStatusViewController strip;
    QWidget& view = *strip.view();
    view.resize(360, 32);
    view.show();
    ASSERT_TRUE(pumpQtUntilExposed(view));
    EXPECT_FALSE(grabTestPng(view, "sync-strip-idle").empty());
    strip.startSpinner();
    strip.progressDisplay->show();
    strip.syncProgressBar->setValue(450);
    strip.syncStatusText->setText("Downloading documents");
    ASSERT_TRUE(pumpQtUntil([&] { return strip.syncButtonDisplay->angle() > 30; }));
    EXPECT_FALSE(grabTestPng(view, "sync-strip-syncing").empty());
    strip.resetStatus();
    strip.syncProgressBar->setValue(1000);
    strip.syncStatusText->setText("Failed");
    // The row is laid out again without the hidden bar before the picture.
    ASSERT_TRUE(pumpQtUntil([&] { return strip.syncStatusText->x() < strip.syncButton->geometry().right() + 20; }));
    EXPECT_FALSE(grabTestPng(view, "sync-strip-failed").empty());
    strip.onlineView->hide();
    strip.offlineView->show();
    EXPECT_FALSE(grabTestPng(view, "sync-strip-offline").empty());
}

} // namespace
