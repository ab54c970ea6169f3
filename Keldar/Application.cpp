#include "Keldar/Application.h"

#include "Keldar/ApplicationQueues.h"
#include "Keldar/ClientConfig.h"
#include "Keldar/Data/Annotation/DocumentAnnotationManager.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/DeviceInfo.h"
#include "Keldar/Server/ExternalLinks/LinkDocumentManager.h"
#include "Keldar/Data/LocalDataStoreImpl.h"
#include "Keldar/Data/NodeActionMakers.h"
#include "Keldar/OpenUrlForLog.h"
#include "Keldar/Data/NodeData/NodeDataFactory.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Keldar/InstallID.h"
#include "Keldar/Interface/ShowDialogEvent.h"
#include "Keldar/LocalisedString.h"
#include "Keldar/LoginState.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Security/Credentials.h"
#include "Keldar/Security/KeyListImpl.h"
#include "Keldar/Security/StoredCredentials.h"
#include "Keldar/Security/StoredCredentialsData.h"
#include "Keldar/Security/TemporaryNonsecureFile.h"
#include "Keldar/Server/AuthToken.h"
#include "Keldar/Server/Request.h"
#include "Keldar/Server/Server.h"
#include "Keldar/ServerConfig.h"
#include "Keldar/ServerPreferences.h"
#include "Keldar/UserPreferences.h"
#include "Keldar/Util/Geolocation.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/Workflow/ApplicationState.h"
#include "Keldar/Workflow/LoginStatus.h"
#include "Keldar/Workflow/OpenInController.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/Debug/LogFileManager.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/ServerAddress.h"
#include "Ostrum/Stopwatch.h"
#include "Ostrum/StringUtil.h"
#include "Ostrum/URI.h"
#include "Ostrum/Task/Scheduler.h"
#include "Ostrum/Task/WorkQueue.h"
#include "Ostrum/Task/WorkerThreadPauser.h"

#include <boost/make_shared.hpp>
#include <boost/throw_exception.hpp>

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>

namespace {

const char* const kChannel = "Application";

// The heartbeat's period.
constexpr std::chrono::nanoseconds kHeartbeat{10'000'000'000LL};

template <class T>
boost::shared_ptr<T> initialised(const boost::shared_ptr<T>& component)
{
    if (!component) {
        BOOST_THROW_EXCEPTION(Application::NotInitialized());
    }
    return component;
}

template <class T>
boost::shared_ptr<T> unowned(T& object)
{
    return boost::shared_ptr<T>(&object, [](T*) {});
}

} // namespace

Application::Application() = default;

Application::~Application() = default;

boost::shared_ptr<Application> Application::getSharedPtr()
{
    return unowned(sharedInstance());
}

void Application::main(int argc, char** argv)
{
    run_loop(argc, argv);
}

// --- Start-up.

void Application::init()
{
    ZYR_WARN(kChannel, "Initialising application");
    const bool keyFileExists = KeyListImpl::getKeyListFileExists();
    if (keyFileExists) {
        // Left over from the previous run; on a first start there is nothing
        // of ours to remove.
        DataPaths::removePath(DataPaths::getTempPath());
        DataPaths::removePath(DataPaths::getPostDataPath());
    }
    WorkQueue::sharedInstance().init();
    installNodeActionMakers();
    applicationQueues_ = ApplicationQueues::make();
    if (!storedCredentials_) {
        storedCredentials_ = StoredCredentials::make();
    }
    keyList_ = boost::make_shared<KeyListImpl>();
    const boost::shared_ptr<LocalDataStoreImpl> localDataStore = boost::make_shared<LocalDataStoreImpl>();
    localDataStore->init();
    localDataStore_ = localDataStore;
    localAnnotationManager_ = boost::make_shared<DocumentAnnotationManager>(DataPaths::getDocumentPath());
    openInController_ = boost::make_shared<OpenInController>();
    state_ = boost::make_shared<ApplicationState>();
    const UserPreferencesPtr userPreferences = boost::make_shared<UserPreferences>();
    userPreferences_ = userPreferences;
    const ServerPreferencesPtr serverPreferences = boost::make_shared<ServerPreferences>();
    serverPreferences_ = serverPreferences;
    // The platform's location service must be made on the UI thread.
    WorkQueue::sharedInstance().performOnUIThreadOrNow([] { Geolocation::sharedInstance(); });
    loadSavedConfig();
    installCrashHandler();
    try {
        userPreferences->load(!keyFileExists);
    } catch (...) {
        ZYR_LOG_EXCEPTION(kChannel, "Failed to load user preferences");
    }
    try {
        serverPreferences->load(!keyFileExists);
    } catch (...) {
        ZYR_LOG_EXCEPTION(kChannel, "Failed to load server-specific preferences");
    }
    if (const ServerConfigPtr config = getCurrentServerConfig()) {
        config->getLoginState()->setForegroundedTimeToNow();
    }
    initialised_ = true;
}

bool Application::loadSavedConfig()
{
    ClientConfigPtr config = ClientConfig::load();
    clientConfig_ = config;
    if (config) {
        return true;
    }
    config = boost::make_shared<ClientConfig>();
    config->save();
    clientConfig_ = config;
    return false;
}

void Application::doStartup()
{
    if (started_) {
        ZYR_ERROR(kChannel, "Application is already started!");
        return;
    }
    setupLogging();
    Stopwatch stopwatch("void Application::doStartup()", Stopwatch::Duration(0.2));
    ZYR_DEBUG(kChannel, "{0} starting up...", getName());
    if (!initialised_) {
        init();
    }
    TemporaryNonsecureFile::deleteNonsecureBaseFolder();
    startup();
    const boost::shared_ptr<ApplicationState> state = getState();
    state->start();
    state->processEventSynchronously(boost::make_shared<AppEvents::Launch>());
    updateBackgroundTime();
    ZYR_DEBUG(kChannel, "Startup took {0}", stopwatch);
    started_ = true;
}

void Application::setupLogging()
{
    if (const boost::shared_ptr<LogFileManager> logFiles = LogFileManager::get()) {
        logFiles->init(DataPaths::getDocumentPath() / "logs");
    }
    for (const char* name : {"Zyr_ClientAppDelegate", "Application", "MemoryStats", "IndexWriterManager", "Form"}) {
        const boost::shared_ptr<Zyr::Channel> channel = Zyr::ChannelContainer::GetChannel(name);
        if (channel->GetThreshold() >= Zyr::Channel::WARN) {
            channel->SetThreshold(Zyr::Channel::DEBUG);
        }
    }
}

void Application::updateBackgroundTime()
{
    try {
        if (isDataStoreAvailable() && !hasBeenBackgrounded_) {
            if (const ServerConfigPtr config = getCurrentServerConfig()) {
                config->getLoginState()->setBackgroundedTimeToNow();
            }
        }
    } catch (...) {
        // A missed stamp is made good by the next beat.
    }
    scheduler().in(kHeartbeat, [this] { updateBackgroundTime(); });
}

void Application::setScheduler(Scheduler& scheduler)
{
    scheduler_ = &scheduler;
}

Scheduler& Application::scheduler()
{
    Scheduler* const given = scheduler_;
    return given ? *given : Scheduler::sharedInstance();
}

void Application::startup()
{
    startTime_ = Time::currentSteadyTime();
}

// --- Foreground, background, flush and shut-down.

void Application::processDidLoseForeground()
{
    if (const ServerConfigPtr config = getCurrentServerConfig()) {
        config->getLoginState()->setBackgroundedTimeToNow();
    }
    try {
        pauseWork();
        didLoseForeground();
        flush();
        // Fails (null) once the log files are shut down.
        LogFileManager::get()->onBackground();
        backgrounded_ = true;
        hasBeenBackgrounded_ = true;
    } catch (...) {
        ZYR_LOG_EXCEPTION(kChannel, "Uncaught C++ exception in processDidLoseForeground");
    }
}

void Application::pauseWork()
{
    WorkQueue::sharedInstance().suspendMainThreadWork();
    if (const boost::shared_ptr<WorkerThreadPauser> pauser = WorkerThreadPauser::sharedPauser()) {
        pauser->pauseWorkers();
    }
}

void Application::processDidBecomeForeground()
{
    if (const boost::shared_ptr<LogFileManager> logFiles = LogFileManager::get()) {
        logFiles->onResumeFromBackground();
    }
    WorkQueue::sharedInstance().resumeMainThreadWork();
    if (const boost::shared_ptr<WorkerThreadPauser> pauser = WorkerThreadPauser::sharedPauser()) {
        pauser->unpauseWorkers();
    }
    if (const ServerConfigPtr config = getCurrentServerConfig()) {
        const boost::shared_ptr<LoginState> loginState = config->getLoginState();
        loginState->setForegroundedTimeToNow();
        const bool overLimit = loginState->isTimeInBackgroundKnownAndOverPolicyLimit();
        const SecurityPolicyPtr policy = config->getSecurityPolicy();
        if (policy && policy->getAllowLocationDataCollection()) {
            getGeolocation()->startTracking();
        }
        if (const ServerPtr server = getServer()) {
            getState()->processEvent(boost::make_shared<AppEvents::BecameForeground>());
            if (overLimit && server->isDataStoreAvailable()) {
                processEvent(boost::make_shared<AppEvents::Logout>());
            }
            server->probeIsOnline();
        }
    } else {
        getState()->processEvent(boost::make_shared<AppEvents::ConfigBecameForeground>());
    }
    backgrounded_ = false;
    didBecomeForeground();
}

void Application::flush()
{
    Stopwatch stopwatch("virtual void Application::flush()", Stopwatch::Duration(0.2));
    ZYR_DEBUG(kChannel, "Flushing application {0}", getName());
    if (clientConfig_.get()) {
        if (const ServerPtr server = getServer()) {
            if (const boost::shared_ptr<DataStore> dataStore = server->getDataStore()) {
                dataStore->getNodeIndex()->commit();
            }
        }
    }
    ZYR_DEBUG(kChannel, "Flushing took {0}", stopwatch);
}

void Application::minimiseMemory()
{
    if (!clientConfig_.get()) {
        return;
    }
    const ServerPtr server = getServer();
    const boost::shared_ptr<DataStore> dataStore = server ? server->getDataStore() : boost::shared_ptr<DataStore>();
    if (dataStore) {
        dataStore->getNodeIndex()->clearCache();
        dataStore->getNodeDataFactory()->clearCache();
    }
}

void Application::shutdown()
{
    if (!started_) {
        ZYR_ERROR(kChannel, "Application is not started!");
        return;
    }
    Stopwatch stopwatch("virtual void Application::shutdown()", Stopwatch::Duration(0.2));
    ZYR_DEBUG(kChannel, "{0} terminating...", getName());
    flush();
    getState()->stop();
    WorkQueue::sharedInstance().shutdown();
    if (const boost::shared_ptr<LogFileManager> logFiles = LogFileManager::get()) {
        logFiles->shutdown(true);
    }
    getGeolocation()->stopTracking();
    // The log files are closed by now: this line reaches them only when
    // another manager stands in (tests).
    ZYR_DEBUG(kChannel, "Terminating took {0}", stopwatch);
    started_ = false;
    Zyr::Component::shutdown();
}

bool Application::shouldSkipDemoOrManualConfig() const { return false; }
void Application::setupForTesting() { unitTesting_ = true; }
bool Application::isUnitTesting() { return unitTesting_; }
void Application::installCrashHandler() {}
void Application::sendCrashReports() {}
void Application::didBecomeForeground() {}
void Application::didLoseForeground() {}

// --- Components.

boost::shared_ptr<ApplicationState> Application::getState() const
{
    return state_.get();
}

ClientConfigPtr Application::getClientConfig()
{
    if (ClientConfigPtr config = clientConfig_.get()) {
        return config;
    }
    clientConfig_ = boost::make_shared<ClientConfig>();
    return clientConfig_.get();
}

ServerConfigPtr Application::getCurrentServerConfig()
{
    const ClientConfigPtr config = clientConfig_.get();
    return config ? config->getCurrentServerConfig() : ServerConfigPtr();
}

bool Application::hasCurrentServerConfig()
{
    return static_cast<bool>(getCurrentServerConfig());
}

boost::shared_ptr<KeyList> Application::getKeyList() { return initialised(keyList_.get()); }
boost::shared_ptr<LocalDataStore> Application::getLocalDataStore() { return initialised(localDataStore_.get()); }
boost::shared_ptr<DocumentAnnotationManager> Application::getLocalDocumentAnnotationManager()
{
    return initialised(localAnnotationManager_.get());
}
boost::shared_ptr<OpenInController> Application::getOpenInController() { return initialised(openInController_.get()); }
boost::shared_ptr<UserPreferences> Application::getUserPreferences() const { return userPreferences_.get(); }
boost::shared_ptr<ServerPreferences> Application::getServerPreferences() const { return serverPreferences_.get(); }
boost::shared_ptr<ApplicationQueues> Application::getApplicationQueues() const { return applicationQueues_.get(); }
boost::shared_ptr<DeviceInfo> Application::getDeviceInfo() const { return unowned(DeviceInfo::sharedInstance()); }
boost::shared_ptr<Geolocation> Application::getGeolocation() const { return unowned(Geolocation::sharedInstance()); }

void Application::storeKeyList(const boost::shared_ptr<KeyList>& keyList) { keyList_ = keyList; }
void Application::storeLocalDataStore(const boost::shared_ptr<LocalDataStore>& store) { localDataStore_ = store; }
void Application::storeLocalDocumentAnnotationManager(const boost::shared_ptr<DocumentAnnotationManager>& manager)
{
    localAnnotationManager_ = manager;
}
void Application::storeClientConfig(const boost::shared_ptr<ClientConfig>& config) { clientConfig_ = config; }
void Application::storeServer(const boost::shared_ptr<Server>& server) { currentServer_ = server; }

// --- Events and dialogs.

void Application::raiseEvent(const EventPtr& event, DispatchType type)
{
    EventBus::sharedInstance().raise(event, type);
}

void Application::processEvent(const EventPtr& event)
{
    getState()->processEvent(event);
}

Dialogs::DialogResult Application::showDialog(bool modal, const std::string& text, const std::string& caption,
                                              Dialogs::DialogButtons buttons, Dialogs::DialogStyle style)
{
    const Dialogs::ShowDialogEventPtr dialog =
        Dialogs::ShowDialogEvent::makeAndRaise(modal, text, caption, buttons, style);
    WorkQueue& queue = WorkQueue::sharedInstance();
    if (queue.currentThreadIsUI()) {
        queue.yieldUIThreadUntil([&dialog] { return dialog->hasResult(); }, -1);
    }
    return dialog->getResult();
}

void Application::showDialogErrorMessage(const std::string& caption, const std::string& text)
{
    Dialogs::ShowDialogEvent::makeAndRaise(true, text, caption, Dialogs::DialogButtons::OK,
                                           Dialogs::DialogStyle::Error);
}

// --- Login, logout and the current server.

bool Application::login(const std::string& username, const std::string& password,
                        const boost::shared_ptr<ServerAddress>& address)
{
    const ClientConfigPtr clientConfig = getClientConfig();
    const ServerConfigPtr current = clientConfig->getCurrentServerConfig();
    ServerConfigPtr config = current;
    bool otherServer = false;
    if (address) {
        const std::string url = address->toString();
        if (!current || url != clientConfig->getCurrentServerUrl()) {
            config = clientConfig->getServerConfig(url);
            if (!config) {
                config = ServerConfig::make(address);
            }
            otherServer = true;
        }
    }
    if (!config) {
        return false;
    }
    const std::string user = config->hasForcedUsername() ? config->getForcedUsername() : username;
    if (user.empty()) {
        return false;
    }
    const std::string secret = config->hasForcedPassword() ? config->getForcedPassword() : password;

    const ServerPtr server = Server::newServer(config);
    {
        // A configured server keeps its data until the new one accepts the
        // login; with none configured there is nothing to lose.
        std::lock_guard<std::mutex> lock(pendingSwitchMutex_);
        pendingSwitch_ = otherServer && current ? server : ServerPtr();
    }
    if (otherServer && !current) {
        clientConfig->setCurrentServerConfig(config, true);
    }
    setCurrentServer(server);
    sendCrashReports();
    const AuthTokenPtr token = server->getMiddlewareTokenController()->getToken();
    token->setCredentials(Credentials(user, secret));
    server->checkDeviceStatus();
    // Raised at once: a screen's delivery is then queued ahead of the
    // attempt's success or failure, never after it, where it would leave a
    // finished sign-in's form busy.
    raiseEvent(boost::make_shared<LoginStatus::AttemptLogin>(token), DispatchType::Now);
    getState()->processEventSynchronously(boost::make_shared<LoginStatus::AttemptLogin>(token));
    return true;
}

void Application::completeServerSwitch(const boost::shared_ptr<Server>& server)
{
    {
        std::lock_guard<std::mutex> lock(pendingSwitchMutex_);
        if (!server || pendingSwitch_ != server) {
            return;
        }
        pendingSwitch_.reset();
    }
    // Stores the candidate, wipes the old server's credentials, data and
    // keys, makes the candidate current and raises ConfigStatus::ConfigSet.
    getClientConfig()->setCurrentServerConfig(server->getConfig(), true);
}

boost::shared_ptr<Server> Application::takePendingSwitch()
{
    std::lock_guard<std::mutex> lock(pendingSwitchMutex_);
    boost::shared_ptr<Server> pending;
    pending.swap(pendingSwitch_);
    return pending;
}

AutomaticLoginResultPtr Application::maybeLoginWithStoredCredentials()
{
    const AutomaticLoginResultPtr result = boost::make_shared<AutomaticLoginResult>();
    const ServerConfigPtr config = getCurrentServerConfig();
    if (!config) {
        result->setShouldFocusInputField(true);
        return result;
    }
    const StoredCredentialsDataPtr data = getStoredCredentials()->loadCredentialsData(config);
    switch (config->getLoginState()->getBestLoginMethod()) {
    case LoginState::Automatic:
        if (data && data->hasUsername() && data->hasPassword() && !data->getUsername().empty()
            && !data->getPassword().empty()) {
            ZYR_DEBUG(kChannel, "Automatically logging in to server {0} as {1}",
                      Zyr::URI::maskUserInfo(config->getUrl()), data->getUsername());
            login(data->getUsername(), data->getPassword(), ServerAddressPtr());
            result->setAttemptingLoginNow(true);
        } else {
            result->setShouldFocusInputField(true);
        }
        return result;
    case LoginState::Fingerprint:
        raiseEvent(boost::make_shared<LoginStatus::AttemptFingerprintAuth>(
                       LocalisedString::application_loginWithFingerprint_iOS(), false),
                   DispatchType::MainWorkerThread);
        return result;
    default:
        result->setShouldFocusInputField(true);
        return result;
    }
}

void Application::logout()
{
    takePendingSwitch();
    Request::resetConnections();
    processEvent(boost::make_shared<AppEvents::Logout>());
}

void Application::setCurrentServer(const boost::shared_ptr<Server>& server)
{
    if (const ServerPtr previous = currentServer_.get()) {
        if (!previous->isShutdown()) {
            previous->shutdown();
        }
    }
    // Another server or login: no connection of the previous session serves it.
    Request::resetConnections();
    currentServer_ = server;
}

boost::shared_ptr<Server> Application::getServer() const
{
    return currentServer_.get();
}

boost::shared_ptr<DataStore> Application::getDataStore() const
{
    const ServerPtr server = currentServer_.get();
    return server ? server->getDataStore() : boost::shared_ptr<DataStore>();
}

boost::shared_ptr<SyncController> Application::getSyncController()
{
    const boost::shared_ptr<DataStore> dataStore = getDataStore();
    return dataStore ? dataStore->getSyncController() : boost::shared_ptr<SyncController>();
}

bool Application::isLoggingIn() const
{
    const ServerPtr server = currentServer_.get();
    if (!server) {
        return false;
    }
    const boost::shared_ptr<AuthTokenController> controller = server->getMiddlewareTokenController();
    return controller && controller->isLoggingIn();
}

bool Application::isOnline() const
{
    const ServerPtr server = currentServer_.get();
    return server && server->isOnline();
}

bool Application::isAuthenticated() const
{
    const ServerPtr server = currentServer_.get();
    if (!server) {
        return false;
    }
    const boost::shared_ptr<AuthTokenController> controller = server->getMiddlewareTokenController();
    return controller && controller->getToken()->isAuthenticated();
}

bool Application::isDataStoreAvailable() const
{
    const ServerPtr server = currentServer_.get();
    return server && server->isDataStoreAvailable();
}

boost::shared_ptr<StoredCredentials> Application::getStoredCredentials()
{
    return storedCredentials_;
}

void Application::setStoredCredentials(const boost::shared_ptr<StoredCredentials>& storedCredentials)
{
    ZYR_WARN(kChannel, "about to setStoredCredentials");
    storedCredentials_ = storedCredentials;
    ZYR_WARN(kChannel, "finished setStoredCredentials");
}

// --- Links and the wipe.

bool Application::handleOpenUrl(const std::string& url, const std::string& source)
{
    ZYR_DEBUG(kChannel, "handleOpenUrl: {0} : {1}", openUrlForLog(url), source);
    if (url.empty()) {
        return false;
    }
    if (StringUtil::startsWith(url, SERVER_CONFIG_SCHEME)) {
        const ServerAddressPtr address = ServerAddress::make(SERVER_URL_SCHEME + url.substr(SERVER_CONFIG_SCHEME.size()));
        if (!address) {
            return true;
        }
        const ClientConfigPtr clientConfig = getClientConfig();
        const ServerConfigPtr current = clientConfig->getCurrentServerConfig();
        const bool sameServer = !ClientConfig::isFirstRun() && current && current->isSameAddressAs(address);
        // A link anyone can send must not log out and wipe without the
        // user's word.
        std::string text =
            fmt::format("Log out and connect to the server {0}?", Zyr::URI::maskUserInfo(address->toString()));
        if (current && !sameServer) {
            text += fmt::format(" The data of the server {0} on this device will be removed.",
                                Zyr::URI::maskUserInfo(current->getUrl()));
        }
        if (showDialog(true, text, "Server link", Dialogs::DialogButtons::YesNo, Dialogs::DialogStyle::Question)
            != Dialogs::DialogResult::Yes) {
            return true;
        }
        logout();
        if (sameServer) {
            return true;
        }
        const ServerConfigPtr config = ServerConfig::make(address);
        // The wipe must not remove folders under an open data store.
        if (const ServerPtr server = getServer()) {
            server->shutdownDatastore();
        }
        clientConfig->setCurrentServerConfig(config, true);
        return true;
    }
    getApplicationQueues()->performWhenLoggedIn([url] {
        const boost::shared_ptr<DataStore> dataStore = getApp()->getDataStore();
        if (!dataStore) {
            return;
        }
        const LinkDocumentManagerPtr links = dataStore->getLinkDocumentManager();
        if (links && links->isLinkDocument(url)) {
            if (const LinkActionPtr action = links->parseLinkDocument(url)) {
                action->execute();
            }
        }
    });
    raiseEvent(boost::make_shared<AppEvents::OpenUrlIntoApp>(url), DispatchType::WorkerThread);
    return true;
}

void Application::wipeDevice(bool removeConfiguration, bool exit, bool logOut)
{
    ZYR_WARN(kChannel, "Wiping application data");
    Request::resetConnections();
    try {
        const boost::shared_ptr<StoredCredentials> credentials = getStoredCredentials();
        for (const ServerConfigPtr& config : getClientConfig()->getAllServerConfigs()) {
            credentials->clear(config);
        }
    } catch (...) {
        ZYR_LOG_EXCEPTION(kChannel, "Error clearing stored credentials");
    }
    try {
        // removePath removes links as links: nothing outside these folders
        // is followed into.
        DataPaths::removePath(DataPaths::getDataStorePath());
        DataPaths::removePath(DataPaths::getNonsecureFilePath());
        DataPaths::removePath(DataPaths::getPostDataPath());
        if (removeConfiguration) {
            DataPaths::removePath(DataPaths::getConfigPath());
            DataPaths::removePath(ClientConfig::getClientConfigFilePath());
        }
        if (const ServerPreferencesPtr old = serverPreferences_.get()) {
            old->deleteFile();
        }
        const ServerPreferencesPtr fresh = boost::make_shared<ServerPreferences>();
        serverPreferences_ = fresh;
        fresh->load(false);
    } catch (...) {
        ZYR_LOG_EXCEPTION(kChannel, "Error removing application data paths");
    }
    try {
        InstallID::sharedInstance().refresh();
        getKeyList()->generateNewKeys();
    } catch (...) {
        ZYR_LOG_EXCEPTION(kChannel, "Error generating new keys");
    }
    if (exit) {
        // Ends at once: static destructors must not run under live workers.
        if (const boost::shared_ptr<LogFileManager> logFiles = LogFileManager::get()) {
            logFiles->shutdown(true);
        }
        std::_Exit(0);
    }
    getClientConfig()->save();
    if (logOut && getState()) {
        processEvent(boost::make_shared<AppEvents::Logout>());
    }
}

Application* getApp()
{
    return &Application::sharedInstance();
}
