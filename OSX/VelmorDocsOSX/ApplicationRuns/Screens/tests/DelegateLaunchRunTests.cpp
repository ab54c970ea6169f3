// The windowed program's launch through its application delegate over the
// running application and the loopback server: the configuration saved
// before the start in the login screen, links the user does not let
// through leaving it as it was, and the single-shot update check after the
// launch, fetched only when checks are not suppressed; location tracking
// following the application's state.

#include "OSX/VelmorDocsOSX/ApplicationRuns/Screens/tests/RecordingLocationSource.h"
#include "OSX/VelmorDocsOSX/ApplicationRuns/Screens/tests/ScreenRunTest.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Delegate/QVAppDelegate.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/MainWindowController.h"

#include "Halvik/Platform/BundleInfo.h"
#include "Keldar/Util/Geolocation.h"
#include "Halvik/Platform/PlatformServices.h"
#include "Halvik/iOS/PlatformIOS/HttpIOS.h"
#include "Pontrel/Managers/UpdateCheckManager.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/Managers.h"

#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QMessageBox>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;

constexpr const char* kUpdateDocument = "/updates/velmordocs.json";

class DelegateLaunchRunTest : public ScreenRunTest {
protected:
    ~DelegateLaunchRunTest() override
    {
        delegate.reset();
        Halvik::HttpIOS::setTestAnchorFile({});
    }

    // The program's launch: the core's start between the delegate's two
    // steps as the program runs them, the current server saved in between.
    void launch(bool suppressUpdateChecks)
    {
        registerRecordedWorkflows();
        auto& app = dynamic_cast<ApplicationOSX&>(*getApp());
        app.setupForTesting();
        delegate = std::make_unique<QVAppDelegate>(app);
        delegate->suppressUpdateChecks = suppressUpdateChecks;
        delegate->applicationWillFinishLaunching();
        ASSERT_TRUE(app.getClientConfig());
        app.getClientConfig()->setCurrentServerConfig(ServerConfig::make(ServerAddress::make(server.url())), true);
        delegate->applicationDidFinishLaunching();
        ASSERT_TRUE(app.isStarted());
        ASSERT_TRUE(delegate->mainWindowController());
    }

    // The update check's settings name the loopback server's document,
    // which offers nothing (no prompt follows the fetch).
    void serveUpdateDocument()
    {
        Halvik::HttpIOS::setTestAnchorFile(server.anchorFile());
        server.route("GET", kUpdateDocument, [](const RecordedRequest&) {
            return Reply::text(200, "{}", {{"Content-Type", "application/json"}});
        });
        writeFile(settings.path() / Halvik::BundleInfo::resourceName,
                  std::string(R"({")") + Pontrel::UpdateCheckManager::updateCheckURLKey + R"(": ")" + server.url()
                      + kUpdateDocument + R"("})");
        const char* shipped = std::getenv("VELMOR_RESOURCE_DIR");
        const std::string kept = shipped ? shipped : "";
        ::setenv("VELMOR_RESOURCE_DIR", settings.path().c_str(), 1);
        const auto services = Pontrel::ApplicationServices::instance();
        const auto& platform = *services->platformServices;
        services->managers->updateCheckManager->setSettings(
            std::make_shared<Halvik::BundleInfo>(*platform.filesystem(), *platform.jsonService()));
        ::setenv("VELMOR_RESOURCE_DIR", kept.c_str(), 1);
    }

    std::size_t updateFetches() const
    {
        std::size_t count = 0;
        for (const auto& request : server.requests()) {
            count += request.method == "GET" && request.target == kUpdateDocument ? 1 : 0;
        }
        return count;
    }

    // The launch's timer, checked as made, then waited for until it fired.
    void updateTimerFires()
    {
        QTimer* timer = delegate->updateTimer();
        ASSERT_TRUE(timer);
        EXPECT_TRUE(timer->isSingleShot());
        EXPECT_EQ(timer->interval(), 10000);
        EXPECT_TRUE(timer->isActive());
        int fired = 0;
        QObject::connect(timer, &QTimer::timeout, timer, [&] { ++fired; });
        ASSERT_TRUE(pumpUntil([&] { return fired == 1; }, 60s));
        EXPECT_FALSE(timer->isActive());
    }

    TempDir settings;
    std::unique_ptr<QVAppDelegate> delegate;
};

TEST_F(DelegateLaunchRunTest, TheSavedServerFillsTheLoginFieldAndLinksNotLetThroughLeaveTheConfiguration)
{
    ASSERT_NO_FATAL_FAILURE(launch(true));
    LoginViewController* login = delegate->mainWindowController()->loginViewController.get();
    ASSERT_TRUE(login);
    EXPECT_EQ(login->serverUrl->text().toStdString(), hostAndPort(server.url()));
    const auto config = getApp()->getClientConfig();
    const std::string current = config->getCurrentServerUrl();
    const std::size_t servers = config->getAllServerConfigs().size();

    // An empty argument: false at once (a box would hold this call, as
    // nobody answers it), and the core's handler never reached.
    EXPECT_FALSE(delegate->openURL(""));
    ASSERT_TRUE(drainNamedQueues(30s));
    EXPECT_TRUE(log.matching("handleOpenUrl: ").empty());

    // A server link answered No in its box.
    std::string question;
    answerModalBox(1, [&](QMessageBox& box) { question = box.text().toStdString(); });
    EXPECT_TRUE(delegate->openURL("kvq://other.example.org/velmor"));
    EXPECT_FALSE(question.empty()) << "the link was asked about";
    EXPECT_EQ(log.matching("handleOpenUrl: ").size(), 1u);
    ASSERT_TRUE(drainNamedQueues(30s));
    EXPECT_EQ(config->getCurrentServerUrl(), current);
    EXPECT_EQ(config->getAllServerConfigs().size(), servers);
    EXPECT_FALSE(config->getServerConfig("https://other.example.org/velmor"));
    EXPECT_EQ(login->serverUrl->text().toStdString(), hostAndPort(server.url()));

    // A handler that throws: false, and the failure logged.
    delegate->openUrlHandler = [](const std::string&, const std::string&) -> bool {
        throw std::runtime_error("the link handler failed");
    };
    EXPECT_FALSE(delegate->openURL("velmordocs://files.example.org/doc"));
    const auto failures = log.matching("boost::exception while attempting to open document: the link handler failed");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].channel, "QVAppDelegate");
}

TEST_F(DelegateLaunchRunTest, WithChecksSuppressedTheUpdateTimerFiresAndNothingIsFetched)
{
    ASSERT_NO_FATAL_FAILURE(serveUpdateDocument());
    ASSERT_NO_FATAL_FAILURE(launch(true));
    ASSERT_NO_FATAL_FAILURE(updateTimerFires());
    ASSERT_TRUE(drainNamedQueues(30s));
    EXPECT_EQ(updateFetches(), 0u);
}

TEST_F(DelegateLaunchRunTest, TheUpdateTimerFiresAfterTheLaunchAndTheDocumentIsFetchedOnce)
{
    ASSERT_NO_FATAL_FAILURE(serveUpdateDocument());
    ASSERT_NO_FATAL_FAILURE(launch(false));
    EXPECT_EQ(updateFetches(), 0u) << "not before the timer";
    ASSERT_NO_FATAL_FAILURE(updateTimerFires());
    ASSERT_TRUE(pumpUntil([&] { return updateFetches() == 1u; }, 60s));
    ASSERT_TRUE(drainNamedQueues(30s));
    EXPECT_EQ(updateFetches(), 1u);
}

TEST_F(DelegateLaunchRunTest, TheActiveStateStartsLocationTrackingAndEveryOtherStateStopsIt)
{
    ASSERT_NO_FATAL_FAILURE(launch(true));
    // The testing mode turns location off; the program's own run has it on.
    Geolocation::sharedInstance().setDisabled(false);
    ASSERT_TRUE(drainNamedQueues(30s));
    ScriptedLocationSource& source = recordingLocationSource();
    struct Step {
        Qt::ApplicationState state;
        int starts;
        int stops;
    };
    const int starts = source.starts;
    const int stops = source.stops;
    const Step steps[] = {
        {Qt::ApplicationActive, 1, 0},   {Qt::ApplicationInactive, 1, 1}, {Qt::ApplicationActive, 2, 1},
        {Qt::ApplicationHidden, 2, 2},   {Qt::ApplicationActive, 3, 2},   {Qt::ApplicationSuspended, 3, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(static_cast<int>(step.state));
        // What the desktop's platform reports as the program's windows gain
        // or lose the focus, are hidden or suspended.
        Q_EMIT qApp->applicationStateChanged(step.state);
        ASSERT_TRUE(drainNamedQueues(30s));
        EXPECT_EQ(source.starts - starts, step.starts);
        EXPECT_EQ(source.stops - stops, step.stops);
    }
}

} // namespace
