// The application's start-up on real files: init and doStartup, the
// heartbeat on a recording scheduler, and the components before init.

#include "Keldar/ClientConfig.h"
#include "Keldar/Data/UploadAction.h"
#include "Keldar/LoginState.h"
#include "Keldar/Security/KeyListImpl.h"
#include "Keldar/ServerPreferences.h"
#include "Keldar/UserPreferences.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/tests/ApplicationTestSupport.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "Ostrum/Task/tests/ManualScheduler.h"
#include "TestSupport/FilesUnder.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>

namespace {

using namespace VelmorTest;
using namespace std::chrono_literals;

constexpr std::chrono::nanoseconds Beat{10'000'000'000LL};

bool anyFileBelow(const boost::filesystem::path& folder, const std::string& nameStart = "")
{
    const std::vector<std::string> files = VelmorTest::filesUnder(folder);
    return std::any_of(files.begin(), files.end(), [&](const std::string& file) {
        return boost::filesystem::path(file).filename().string().rfind(nameStart, 0) == 0;
    });
}

using ApplicationStartupTest = ApplicationTest;

TEST_F(ApplicationStartupTest, DoStartupInitialisesFirstAndStartsOneHeartbeat)
{
    ManualScheduler scheduler;
    app.setScheduler(scheduler);
    app.doStartup();

    EXPECT_TRUE(app.isStarted());
    EXPECT_TRUE(boost::filesystem::exists(ClientConfig::getClientConfigFilePath()));
    EXPECT_TRUE(boost::filesystem::exists(UserPreferences::getSavePath()));
    EXPECT_TRUE(boost::filesystem::exists(ServerPreferences::getSavePath()));
    EXPECT_TRUE(anyFileBelow(DataPaths::getDocumentPath() / "logs"));
    // No configuration: no login state was stamped.
    EXPECT_FALSE(app.hasCurrentServerConfig());
    EXPECT_FALSE(anyFileBelow(DataPaths::getConfigPath(), "LoginState-"));
    // The workflow started and took the launch on this thread, unraised.
    ASSERT_TRUE(RecordingStateMachine::last());
    EXPECT_EQ(RecordingStateMachine::last()->calls(),
              (std::vector<std::string>{"start", "AppEvents::Launch"}));
    EXPECT_TRUE(app.processedEvents().empty());
    EXPECT_TRUE(app.getGeolocation());
    EXPECT_TRUE(static_cast<TestGeolocation&>(*app.getGeolocation()).madeOnUIThread);

    ASSERT_TRUE(waitUntil([&] { return scheduler.wakeUps().size() == 1; }));
    EXPECT_EQ(scheduler.wakeUps()[0], Beat);

    CoreLogCapture log;
    app.doStartup();
    const auto again = log.matching("Application is already started!");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].level, "ERROR");
    EXPECT_EQ(RecordingStateMachine::made(), 1);
    ASSERT_TRUE(drainNamedQueues());
    EXPECT_EQ(scheduler.wakeUps().size(), 1u);

    // Each beat schedules the next, 10 seconds on.
    for (std::size_t beats = 2; beats <= 3; ++beats) {
        scheduler.advance(Beat);
        ASSERT_TRUE(waitUntil([&] { return scheduler.wakeUps().size() == beats; }));
        EXPECT_EQ(scheduler.wakeUps().back(), Beat);
    }
}

TEST_F(ApplicationStartupTest, TheTemporaryFoldersGoOnlyWhenTheKeyFileExists)
{
    const auto seed = [] {
        writeFile(DataPaths::getTempPath() / "left-over", "x");
        writeFile(DataPaths::getPostDataPath() / "body", "x");
    };
    boost::filesystem::create_directories(DataPaths::getTempPath());
    boost::filesystem::create_directories(DataPaths::getPostDataPath());
    seed();
    app.init();
    EXPECT_TRUE(boost::filesystem::exists(DataPaths::getTempPath() / "left-over"));
    EXPECT_TRUE(boost::filesystem::exists(DataPaths::getPostDataPath() / "body"));
    EXPECT_FALSE(app.getUserPreferences()->shouldPromptToConfigureFingerprint()); // a fresh install

    writeFile(KeyListImpl::getKeyListFilePath(), "keys");
    app.init();
    EXPECT_FALSE(boost::filesystem::exists(DataPaths::getTempPath()));
    EXPECT_FALSE(boost::filesystem::exists(DataPaths::getPostDataPath()));
    EXPECT_TRUE(app.getUserPreferences()->shouldPromptToConfigureFingerprint());
}

TEST_F(ApplicationStartupTest, BeforeInitTheComponentsAreMissing)
{
    EXPECT_THROW(app.getKeyList(), Application::NotInitialized);
    EXPECT_THROW(app.getOpenInController(), Application::NotInitialized);
    EXPECT_FALSE(app.getUserPreferences());
    EXPECT_FALSE(app.getApplicationQueues());
    EXPECT_FALSE(app.getState());
    EXPECT_FALSE(app.isLoggingIn());
    EXPECT_FALSE(app.isOnline());
    EXPECT_FALSE(app.isAuthenticated());
    EXPECT_FALSE(app.isDataStoreAvailable());
    const ClientConfigPtr config = app.getClientConfig();
    ASSERT_TRUE(config);
    EXPECT_EQ(app.getClientConfig(), config);
    EXPECT_FALSE(boost::filesystem::exists(ClientConfig::getClientConfigFilePath()));
    {
        ApplicationPtr shared = Application::getSharedPtr();
        EXPECT_EQ(shared.get(), &app);
    } // and the application lives on
    EXPECT_EQ(getApp(), &app);

    EXPECT_THROW(ActionMaker<UploadAction>::make(NodePtr()), ActionBase::NotAvailable);

    // A store set before init stays; the local annotations wait for their
    // manager. Init installs the real action makers.
    app.init();
    EXPECT_EQ(ActionMaker<UploadAction>::make(NodePtr())->typeName(), "UploadAction");
    EXPECT_EQ(app.getStoredCredentials(), credentials);
    EXPECT_TRUE(app.getKeyList());
    EXPECT_TRUE(app.getOpenInController());
    EXPECT_THROW(app.getLocalDocumentAnnotationManager(), Application::NotInitialized);
}

TEST_F(ApplicationStartupTest, ReplacingTheCredentialStoreIsLoggedAroundTheChange)
{
    CoreLogCapture log;
    auto other = boost::make_shared<InMemoryStoredCredentials>();
    app.setStoredCredentials(other);
    EXPECT_EQ(app.getStoredCredentials(), other);
    const auto lines = log.onChannel("Application");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, "about to setStoredCredentials");
    EXPECT_EQ(lines[1].message, "finished setStoredCredentials");
    EXPECT_EQ(lines[1].level, "WARN");
}

TEST_F(ApplicationStartupTest, TheHeartbeatStampsOnlyWhileADataStoreIsAvailableAndNeverFails)
{
    ManualScheduler scheduler;
    app.setScheduler(scheduler);
    auto clientConfig = boost::make_shared<FakeClientConfig>();
    const ServerConfigPtr config = ServerConfig::make(ServerAddress::make("https://files.example.org"));
    clientConfig->setCurrentServerConfig(config);
    app.setClientConfig(clientConfig);
    auto server = boost::make_shared<FakeServer>();
    app.setServer(server);

    app.updateBackgroundTime(); // no data store: nothing stamped
    EXPECT_FALSE(config->getLoginState()->hasBackgroundedTime());
    server->dataStore = boost::make_shared<FakeDataStore>();
    app.updateBackgroundTime();
    EXPECT_TRUE(config->getLoginState()->hasBackgroundedTime());
    ASSERT_TRUE(waitUntil([&] { return scheduler.wakeUps().size() >= 1; }));
}

} // namespace
