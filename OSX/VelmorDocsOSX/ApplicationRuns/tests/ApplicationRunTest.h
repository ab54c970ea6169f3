#pragma once
// The platform's application object run as the program runs it: its testing
// set-up, init and start-up in scratch folders, its own workflow machine,
// sessions, token controllers, data stores, index and queues, talking over
// the real transport to the loopback device-API server. Recording workflows
// over the platform's login and browse workflows are registered through the
// makers; each records a call and then runs the platform's body. The test
// thread is the UI thread and turns its loop. The application starts once
// per process: a program using this fixture runs each test in a process of
// its own.

#include "Keldar/Application.h"
#include "Keldar/ClientConfig.h"
#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Keldar/Data/Search.h"
#include "Keldar/Data/SyncController.h"
#include "Keldar/Data/SyncControllerImpl.h"
#include "Keldar/Data/SyncEvents.h"
#include "Keldar/Data/tests/FakeDeviceInfo.h"
#include "Keldar/InstallID.h"
#include "Keldar/Interface/tests/DialogTestResponder.h"
#include "Keldar/Data/NodeData/NodeDataFactory.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Security/KeyListImpl.h"
#include "Keldar/Security/KeySettings.h"
#include "Keldar/Security/StoredCredentials.h"
#include "Keldar/Security/StoredCredentialsData.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/LoginState.h"
#include "Keldar/Server/AuthToken.h"
#include "Keldar/Server/Server.h"
#include "Keldar/Server/ServerStatus.h"
#include "Keldar/ServerConfig.h"
#include "Keldar/UserPreferences.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/Workflow/ApplicationState.h"
#include "Keldar/Workflow/ConfirmSync.h"
#include "Keldar/Workflow/LoginStatus.h"
#include "Keldar/Workflow/WorkflowStateController.h"
#include "Keldar/Workflow/tests/WorkflowCallRecorder.h"
#include "Keldar/tests/TestKeySettings.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Application/ApplicationOSX.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/StoredCredentialsIOS.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/tests/InMemoryKeychain.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2Delegate.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TransferRegistry.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Workflow/LoginWorkflowOSX.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Workflow/PathWorkflowOSX.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/HasEventHandlers.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/Loopback/SecurityPolicyModel.h"
#include "TestSupport/Loopback/ServerVersionModel.h"
#include "TestSupport/Loopback/SyncCorpusLoader.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace VelmorTest {

inline const std::string kEditor = "qa.editor";
inline const std::string kEditorPassword = "Harbour-Signal-8841";
inline const std::string kStoreAvailableEntry
    = "WorkflowStateController_ entering state BrowseWorkflowController due to event: ServerStatus::DataStoreAvailable";
constexpr std::size_t kCorpusDocuments = 12;
constexpr std::size_t kMiB = 1024 * 1024;
constexpr HandlerId kRunsLoginEventsId = 64001;
constexpr HandlerId kRunsSyncEventsId = 64002;
constexpr HandlerId kRunsSavedPathsId = 64003;

inline std::string runsPathText(const NodeIDList& path)
{
    std::string text;
    for (const NodeIDPtr& id : path) {
        text += (text.empty() ? "" : "/") + (id ? id->toString() : std::string("null"));
    }
    return text;
}

// The platform's login workflow, recorded first.
class RecordedLoginWorkflow : public LoginWorkflowOSX, public WorkflowCallRecorder {
public:
    void showLogin() override
    {
        record("showLogin");
        LoginWorkflowOSX::showLogin();
    }
    void askForDemoOrManualConfig() override
    {
        record("askForDemoOrManualConfig");
        LoginWorkflowOSX::askForDemoOrManualConfig();
    }
    void showLoginStatus(const LoginStatus::LoginSuccess& event) override
    {
        record("showLoginStatus success");
        LoginWorkflowOSX::showLoginStatus(event);
    }
    void showLoginStatus(const LoginStatus::LoginFailure& event) override
    {
        record("showLoginStatus failure " + event.getLoginStatus() + ": " + event.getMessage());
        LoginWorkflowOSX::showLoginStatus(event);
    }
    void configChanged() override
    {
        record("configChanged");
        LoginWorkflowOSX::configChanged();
    }
};

// The platform's browse workflow, recording each path it is asked to show
// and each first-sync question with whether it came on the UI thread; it
// accepts as the platform does, or vetoes when told to.
class RecordedPathWorkflow : public PathWorkflowOSX, public WorkflowCallRecorder {
public:
    void display(boost::shared_ptr<AppEvents::NavigatePath> event) override
    {
        record("display " + runsPathText(event->getPath()));
        PathWorkflowOSX::display(event);
    }
    void displayAndJumpToPage(boost::shared_ptr<AppEvents::NavigatePath> event, int pageNumber) override
    {
        record("display " + runsPathText(event->getPath()) + " page " + std::to_string(pageNumber));
        PathWorkflowOSX::displayAndJumpToPage(event, pageNumber);
    }
    void confirmSync(boost::shared_ptr<ConfirmSync> event, bool at3GThreshold, bool exceedsAvailableSpace) override
    {
        const bool onUi = WorkQueue::sharedInstance().currentThreadIsUI();
        record(std::string("confirmSync ") + (at3GThreshold ? "true" : "false") + " "
               + (exceedsAvailableSpace ? "true" : "false") + (onUi ? " ui" : " other"));
        if (veto) {
            event->veto();
            return;
        }
        PathWorkflowOSX::confirmSync(event, at3GThreshold, exceedsAvailableSpace);
    }

    std::atomic<bool> veto{false};
};

// The made workflows, for the test to read; the makers run when the
// application's machine is made.
struct MadeWorkflows {
    std::mutex mutex;
    boost::shared_ptr<RecordedLoginWorkflow> login;
    boost::shared_ptr<RecordedPathWorkflow> path;
    bool vetoSyncs = false;
};

inline MadeWorkflows& madeWorkflows()
{
    static MadeWorkflows* const made = new MadeWorkflows();
    return *made;
}

inline void registerRecordedWorkflows()
{
    LoginWorkflow::setMaker([]() -> boost::shared_ptr<LoginWorkflow> {
        auto workflow = boost::make_shared<RecordedLoginWorkflow>();
        std::lock_guard<std::mutex> lock(madeWorkflows().mutex);
        madeWorkflows().login = workflow;
        return workflow;
    });
    PathWorkflow::setMaker([]() -> boost::shared_ptr<PathWorkflow> {
        auto workflow = boost::make_shared<RecordedPathWorkflow>();
        std::lock_guard<std::mutex> lock(madeWorkflows().mutex);
        workflow->veto = madeWorkflows().vetoSyncs;
        madeWorkflows().path = workflow;
        return workflow;
    });
}

class FormsEditionDevice : public FakeDeviceInfo {
public:
    ServerModel::Product getProduct() const override { return ServerModel::Product_VELMORFORMS; }
};

// The child process of a test names its parent's scratch folder here, so
// that its run leaves what it does where the parent's next start reads it.
inline const char* const kRunsParentHome = "VELMOR_RUNS_PARENT_HOME";

// The scratch folders the application's data, cache and key settings live
// in, named before anything reads them (the parent's, in a child process).
struct ScratchHome {
    ScratchHome()
    {
        const char* parent = std::getenv(kRunsParentHome);
        const boost::filesystem::path root = parent && *parent ? boost::filesystem::path(parent) : folder.path();
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::unsetenv(KeySettings::PATH_VARIABLE);
        useTestKeySettings(root);
        boost::filesystem::create_directories(folder / "server");
    }
    TempDir folder;
};

class ApplicationLoginTest : public ::testing::Test {
protected:
    ApplicationLoginTest()
    {
        model.addUser(kEditor, kEditorPassword);
        corpus = loadSyncCorpus(corpusOptions(), device, nodes, libraries, files, acks);
        RequestIOS2Delegate::setTestAnchorFile(server.anchorFile());
        for (const char* channel : {"LoginWorkflowController", "LoginWorkflow", "StateMachine", "Server"}) {
            Zyr::ChannelContainer::GetChannel(channel)->SetThreshold(Zyr::Channel::DEBUG);
        }
        EventBus::sharedInstance().subscribe(
            [events = events_](const EventPtr& event) {
                std::lock_guard<std::mutex> lock(events->mutex);
                if (const auto failure = boost::dynamic_pointer_cast<LoginStatus::LoginFailure>(event)) {
                    events->failures.push_back(failure->getLoginStatus() + ": " + failure->getMessage());
                }
            },
            kRunsLoginEventsId, typeid(LoginStatus::LoginFailure));
        for (const std::type_info* type : {&typeid(SyncEvents::OnlineSyncDone), &typeid(SyncEvents::OnlineSyncFailed)}) {
            EventBus::sharedInstance().subscribe(
                [events = events_](const EventPtr&) {
                    std::lock_guard<std::mutex> lock(events->mutex);
                    ++events->syncRunsEnded;
                },
                kRunsSyncEventsId, *type);
        }
    }

    ~ApplicationLoginTest() override
    {
        // A test stopped by a failed assertion may have left downloads held
        // at the server; the waits below would then wait on them for ever.
        files.openGate();
        // No line of the run may hold the password or a session id.
        for (const CapturedCoreLine& line : log.lines()) {
            EXPECT_EQ(line.message.find(kEditorPassword), std::string::npos) << line.message;
            for (const std::string& id : sessionIds()) {
                EXPECT_EQ(line.message.find(id), std::string::npos) << line.message;
            }
        }
        if (ApplicationOSX* const app = application()) {
            if (const ServerPtr session = app->getServer()) {
                // A session that ended drops its login's close with the work
                // queues, so the flag can stay set with nothing in flight.
                pumpMainLoopUntil(
                    [&] { return !app->isLoggingIn() || TransferRegistry::sharedInstance().runningTransfers() == 0; },
                    std::chrono::seconds(30));
                if (const auto sync = app->getSyncController()) {
                    pumpMainLoopUntil([&] { return !sync->isSyncInProgress(); }, std::chrono::seconds(60));
                }
            }
            server.resumeListening();
            drainNamedQueues(std::chrono::seconds(30));
            app->quit();
        }
        waitUntil([] { return TransferRegistry::sharedInstance().runningTransfers() == 0; });
        EventBus::sharedInstance().unsubscribe(kRunsLoginEventsId);
        EventBus::sharedInstance().unsubscribe(kRunsSyncEventsId);
        RequestIOS2Delegate::setTestAnchorFile({});
        DeviceInfo::replaceSharedInstance(nullptr);
    }

    static SyncCorpusOptions corpusOptions()
    {
        SyncCorpusOptions options;
        options.documents = kCorpusDocuments;
        options.minBytes = kMiB;
        options.maxBytes = kMiB;
        options.firstId = 6401;
        options.parsedText = true;
        options.channelSpecificIds = true;
        return options;
    }

    // The application, made, initialised and started once in this process.
    // Null (and the test skipped) when an earlier test of this process ran
    // it already: it cannot start twice.
    ApplicationOSX* application()
    {
        return started_ ? &dynamic_cast<ApplicationOSX&>(*getApp()) : nullptr;
    }
    void SetUp() override
    {
        static bool ranBefore = false;
        if (ranBefore) {
            GTEST_SKIP() << "the application starts once per process; run this test alone";
        }
        ranBefore = true;
    }
    // `beforeStart` runs between init and the start-up that starts the
    // machine.
    void startApplication(bool vetoSyncs = false, const std::function<void(ApplicationOSX&)>& beforeStart = {})
    {
        {
            std::lock_guard<std::mutex> lock(madeWorkflows().mutex);
            madeWorkflows().vetoSyncs = vetoSyncs;
        }
        registerRecordedWorkflows();
        auto& app = dynamic_cast<ApplicationOSX&>(*getApp());
        app.setupForTesting();
        app.init();
        if (beforeStart) {
            beforeStart(app);
        }
        app.doStartup();
        started_ = true;
        ASSERT_TRUE(app.isStarted());
    }

    // For startApplication's beforeStart, as an earlier run left it: the
    // server configured, its policy allowing automatic login, the user
    // logged in when the program went away a minute ago, and the user's name
    // and this password kept.
    void storeAutomaticLogin(ApplicationOSX& app, const std::string& password) const
    {
        const ServerConfigPtr config = ServerConfig::make(ServerAddress::make(server.url()));
        app.getClientConfig()->setCurrentServerConfig(config, true);
        const auto policy = SecurityPolicy::make();
        policy->setAllowAutomaticLogin(true);
        policy->setAllowCachedCredentials(true);
        policy->setBackgroundLogoutTime(30);
        config->saveSecurityPolicy(policy, "");
        const auto loginState = config->getLoginState();
        loginState->setWasLoggedInAtLastBackgroundOrExit(true);
        loginState->setBackgroundedTimeToNow();
        loginState->setBackgroundedTime(loginState->getBackgroundedTime() - 60000);
        loginState->setForegroundedTimeToNow();
        const auto data = StoredCredentialsData::make();
        data->setUsername(kEditor);
        data->setPassword(password);
        app.getStoredCredentials()->storeCredentialsData(config, data);
    }

    // Application::login on the calling thread (the main thread, as the
    // program's login screen calls it).
    void login(const std::string& password = kEditorPassword)
    {
        ASSERT_TRUE(getApp()->login(kEditor, password, ServerAddress::make(server.url())));
    }

    ServerPtr session() const { return getApp()->getServer(); }
    std::array<int, 2> machineStates() const
    {
        const auto machine = boost::dynamic_pointer_cast<WorkflowStateController>(ApplicationState::currentMachine());
        return machine ? machine->currentStates() : std::array<int, 2>{-1, -1};
    }
    bool inBrowse() const { return machineStates()[0] == 3; }

    boost::shared_ptr<RecordedLoginWorkflow> loginWorkflow() const
    {
        std::lock_guard<std::mutex> lock(madeWorkflows().mutex);
        return madeWorkflows().login;
    }
    boost::shared_ptr<RecordedPathWorkflow> pathWorkflow() const
    {
        std::lock_guard<std::mutex> lock(madeWorkflows().mutex);
        return madeWorkflows().path;
    }

    std::vector<std::string> failures() const
    {
        std::lock_guard<std::mutex> lock(events_->mutex);
        return events_->failures;
    }
    std::size_t syncRunsEnded() const
    {
        std::lock_guard<std::mutex> lock(events_->mutex);
        return events_->syncRunsEnded;
    }
    bool waitForFailures(std::size_t count)
    {
        return pumpMainLoopUntil([&] { return failures().size() >= count; }, std::chrono::seconds(60));
    }

    // "METHOD path" of each request the server received from `from` on.
    std::vector<std::string> received(std::size_t from = 0) const
    {
        std::vector<std::string> lines;
        const std::vector<RecordedRequest> requests = server.requests();
        for (std::size_t i = from; i < requests.size(); ++i) {
            lines.push_back(requests[i].method + " " + requests[i].target.substr(0, requests[i].target.find('?')));
        }
        return lines;
    }
    std::size_t countReceived(const std::string& line, std::size_t from = 0) const
    {
        const std::vector<std::string> lines = received(from);
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
    }
    std::vector<std::string> sessionIds() const
    {
        std::vector<std::string> ids;
        for (const RecordedRequest& request : server.requests()) {
            const std::string cookie = request.header("Cookie").value_or("");
            const auto at = cookie.find("JSESSIONID=");
            if (at != std::string::npos) {
                const std::string id = cookie.substr(at + 11, cookie.find(';', at) - at - 11);
                if (!id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end()) {
                    ids.push_back(id);
                }
            }
        }
        return ids;
    }

    // The session's own "endSession" lines.
    std::size_t sessionsEnded() const
    {
        const auto lines = log.onChannel("Server");
        return static_cast<std::size_t>(
            std::count_if(lines.begin(), lines.end(), [](const CapturedCoreLine& line) { return line.message == "endSession"; }));
    }

    bool anyDataStoreFolder() const
    {
        namespace fs = boost::filesystem;
        for (fs::recursive_directory_iterator it(home.folder.path()), end; it != end; ++it) {
            if (it->path().filename() == "DataStore") {
                return true;
            }
        }
        return false;
    }
    ServerConfigPtr serverConfig() const
    {
        if (const ServerPtr current = session()) {
            return current->getConfig();
        }
        return getApp()->getClientConfig()->getServerConfig(ServerAddress::make(server.url())->toString());
    }
    // The credentials an offline login checks, as stored for the server.
    bool storedCredentials() const
    {
        const ServerConfigPtr config = serverConfig();
        return config && getApp()->getStoredCredentials()->hasOfflineCredentials(config);
    }
    std::optional<Zyr::Crypto::AesKey> storedKeyFileKey() const
    {
        const ServerConfigPtr config = serverConfig();
        return config ? getApp()->getStoredCredentials()->getPasswordEncryptedKeyFileKey(config)
                      : std::optional<Zyr::Crypto::AesKey>();
    }

    // Logs in for the first time and waits until the first sync ended
    // (answered by the browse workflow, or vetoed by it when told to).
    void firstLoginAndSync(bool vetoSyncs = false)
    {
        ASSERT_NO_FATAL_FAILURE(startApplication(vetoSyncs));
        ASSERT_NO_FATAL_FAILURE(login());
        ASSERT_NO_FATAL_FAILURE(firstSyncEnded());
    }

    // In the browse state with the first sync over.
    void firstSyncEnded()
    {
        ASSERT_TRUE(pumpMainLoopUntil([&] { return inBrowse(); }, std::chrono::seconds(60)));
        ASSERT_TRUE(pumpMainLoopUntil(
            [&] {
                const auto sync = getApp()->getSyncController();
                return syncRunsEnded() >= 1 && sync && !sync->isSyncInProgress();
            },
            std::chrono::seconds(120)));
    }

    // The user's own sync: it checks the device status first, which stores
    // the server's version.
    void syncOnRequest()
    {
        const std::size_t ended = syncRunsEnded();
        getApp()->getSyncController()->syncRequested(false);
        ASSERT_TRUE(pumpMainLoopUntil(
            [&] {
                return !session()->getServerVersionString().empty() && syncRunsEnded() > ended
                       && !getApp()->getSyncController()->isSyncInProgress();
            },
            std::chrono::seconds(60)));
    }

    std::vector<std::string> search(const std::wstring& text) const
    {
        std::vector<std::string> found;
        const auto store = getApp()->getDataStore();
        if (!store) {
            return found;
        }
        if (const auto results = store->getNodeIndex()->listResultsFor(Search(Search::UserGlobal(), text))) {
            for (const NodeIDPtr& id : *results) {
                found.push_back(id->toString());
            }
        }
        return found;
    }

    ScratchHome home;
    CoreLogCapture log;
    LoopbackServer server{home.folder.path() / "server"};
    DeviceApiModel model{server};
    SecurityPolicyModel policies{server, model};
    ServerVersionModel versions{server};
    const SyncAckModel::Device device{kEditor, InstallID::sharedInstance().getDevicePart()};
    SyncAckModel acks{server, model};
    SyncListModel nodes{server, model, acks, device};
    SyncLibrariesModel libraries{server, model};
    FileDownloadModel files{server, model};
    SyncCorpus corpus;

private:
    bool started_ = false;
    // Shared with the bus's handlers: a delivery that copied its list before
    // the unsubscribe still runs, possibly after this fixture is gone.
    struct RecordedEvents {
        std::mutex mutex;
        std::vector<std::string> failures;
        std::size_t syncRunsEnded = 0;
    };
    const std::shared_ptr<RecordedEvents> events_ = std::make_shared<RecordedEvents>();
};


} // namespace VelmorTest
