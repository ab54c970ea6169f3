#include "OSX/VelmorDocsOSX/PlatformOSX/Application/ApplicationOSX.h"

#include "Keldar/Security/AesKey.h"
#include "Keldar/Security/TemporaryNonsecureFile.h"
#include "Keldar/Server/Server.h"
#include "Keldar/ServerConfig.h"
#include "Keldar/Util/Geolocation.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Application/InstanceLock.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Application/TerminationSignals.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/PropertyList.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/StoredCredentialsIOS.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/UnavailableKeychain.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TransferRegistry.h"
#include "Halvik/Async/MainRunLoop.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/Debug/LogFileManager.h"
#include "Ostrum/ServerAddress.h"
#include "Ostrum/Task/WorkQueue.h"
#include "Ostrum/URI.h"

#include <boost/make_shared.hpp>
#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr const char* kApplicationOSXChannel = "ApplicationIOS";

// What the settings file gives, and whether only its owner may read it.
// The values may hold a password: they are wiped when it goes.
struct ServerSettings {
    ServerSettings() = default;
    ServerSettings(const ServerSettings&) = delete;
    ServerSettings& operator=(const ServerSettings&) = delete;
    ~ServerSettings()
    {
        for (auto& [key, value] : values) {
            Zyr::Crypto::wipe(value.data(), value.size());
        }
    }

    std::map<std::string, std::string> values;
    bool privateToOwner = false;

    std::optional<std::string> get(const std::string& key) const
    {
        const auto found = values.find(key);
        return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
};

// A missing or unreadable file reads as an empty dictionary.
void readServerSettings(const boost::filesystem::path& path, ServerSettings& settings)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat status {};
    // The mode is that of the file read, not of whatever the name means later.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        settings.privateToOwner = (status.st_mode & (S_IRGRP | S_IROTH)) == 0;
        settings.values = PropertyList::readStrings(fd, path.string());
    }
    ::close(fd);
}

// Process-wide, set once by the first successful build.
ServerConfigPtr& cachedDefaultConfig()
{
    static ServerConfigPtr config;
    return config;
}

} // namespace

ApplicationOSX::ApplicationOSX() = default;

ApplicationOSX::~ApplicationOSX() = default;

void ApplicationOSX::shutdown()
{
    if (isStarted()) {
        TransferRegistry::sharedInstance().shutdown();
    }
    Application::shutdown();
}

namespace {

std::function<void()>& logoutHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

void ApplicationOSX::setLogoutHook(std::function<void()> hook)
{
    logoutHook() = std::move(hook);
}

void ApplicationOSX::runLogoutHook()
{
    if (const std::function<void()>& hook = logoutHook()) {
        hook();
    }
}

void ApplicationOSX::logout()
{
    runLogoutHook();
    // Copies handed to other programs (sharing, previews) are plain text of
    // this user's documents: none outlives the session.
    TemporaryNonsecureFile::deleteNonsecureBaseFolder();
    Application::logout();
}

std::string ApplicationOSX::getName() const
{
    return "VelmorDocs";
}

void ApplicationOSX::setIdleTimerEnabled(bool /*enabled*/) {}

void ApplicationOSX::setNetworkActivityIndicatorVisible(bool /*visible*/) {}

boost::shared_ptr<ServerConfig> ApplicationOSX::getDemoConfig() const
{
    return {};
}

boost::shared_ptr<ServerConfig> ApplicationOSX::getDefaultConfig() const
{
    ServerConfigPtr& cached = cachedDefaultConfig();
    if (cached) {
        return cached;
    }
    ServerSettings settings;
    readServerSettings(DataPaths::getBundlePath() / (CONF_FILE_NAME + "." + CONF_FILE_TYPE), settings);
    const std::optional<std::string> addressText = settings.get("middleware-server-address");
    if (!addressText) {
        ZYR_ERROR(kApplicationOSXChannel, "Could not read {0} server configuration", "default");
        return {};
    }
    const ServerAddressPtr address = ServerAddress::make(*addressText);
    if (!address) {
        ZYR_ERROR(kApplicationOSXChannel, "Could not parse default server address {0}",
                  Zyr::URI::maskUserInfo(*addressText));
        return {};
    }
    const ServerConfigPtr config = boost::make_shared<ServerConfig>();
    config->setName(settings.get("middleware-server-name").value_or(std::string()));
    config->setServerAddress(address);
    const std::optional<std::string> username = settings.get("middleware-server-username");
    if (username && !username->empty()) {
        config->setForcedUsername(*username);
    }
    std::optional<std::string> password = settings.get("middleware-server-password");
    if (password && !password->empty()) {
        // Any local user could read a password from a file open to others.
        if (settings.privateToOwner) {
            config->setForcedPassword(*password);
        } else {
            ZYR_WARN(kApplicationOSXChannel,
                     "Ignoring the forced password of the default server: other users may read {0}",
                     CONF_FILE_NAME + "." + CONF_FILE_TYPE);
        }
        Zyr::Crypto::wipe(password->data(), password->size());
    }
    cached = config;
    return config;
}

void ApplicationOSX::setupForTesting()
{
    Application::setupForTesting();
    Geolocation::sharedInstance().setDisabled(true);
    setStoredCredentials(boost::make_shared<StoredCredentialsIOS>(boost::make_shared<UnavailableKeychain>()));
}

double ApplicationOSX::getSystemTime() const
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void ApplicationOSX::launch()
{
    if (!isStarted()) {
        init();
    }
    doStartup();
}

namespace {

std::mutex quitHooksLock;
std::vector<std::function<void()>> quitHooks;

// A copy, so that a hook may add another without deadlock.
std::vector<std::function<void()>> currentQuitHooks()
{
    const std::lock_guard lock(quitHooksLock);
    return quitHooks;
}

} // namespace

void ApplicationOSX::addQuitHook(std::function<void()> hook)
{
    if (!hook) {
        return;
    }
    const std::lock_guard lock(quitHooksLock);
    quitHooks.push_back(std::move(hook));
}

void ApplicationOSX::prepareQuit()
{
    for (const auto& hook : currentQuitHooks()) {
        try {
            hook();
        } catch (...) {
            ZYR_LOG_EXCEPTION(kApplicationOSXChannel, "A quit hook failed");
        }
    }
    if (const ServerPtr server = getServer()) {
        if (server->isDataStoreAvailable() && server->isOnline()) {
            server->shutdownDatastore();
        }
    }
}

void ApplicationOSX::finishQuit()
{
    if (std::exchange(quitFinished_, true)) {
        return;
    }
    TemporaryNonsecureFile::deleteNonsecureBaseFolder();
    shutdown();
}

void ApplicationOSX::quit()
{
    try {
        prepareQuit();
        finishQuit();
    } catch (...) {
        quitFailure_ = std::current_exception();
    }
    Halvik::MainRunLoop::shared().stop();
}

namespace {

ApplicationOSX::RunLoopHook& runLoopHook()
{
    static ApplicationOSX::RunLoopHook hook;
    return hook;
}

} // namespace

namespace {

// A headless program has no window to hand links to: a start over folders
// that another instance runs over ends at once, with a failure. Without a
// usable lock (logged) it runs, as a windowed start that finds nobody does.
void endUnlessTheOnlyInstance()
{
    if (InstanceLock::take() != InstanceLock::Outcome::HeldByAnother) {
        return;
    }
    const char* const message = "Another VelmorDocs is already running over these folders; this start ends.";
    ZYR_ERROR(kApplicationOSXChannel, "{0}", message);
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
    // Nothing was started that needs an orderly end; the log line reaches
    // the system log before the process goes.
    if (const boost::shared_ptr<LogFileManager> logFiles = LogFileManager::get()) {
        logFiles->shutdown(true);
    }
    std::_Exit(EXIT_FAILURE);
}

// A headless program signs in only to the server a sign-in in the window
// left in the configuration: without one it has nothing to do and would
// wait for ever, so it says how to configure one.
void sayNoServerIsConfigured()
{
    const std::string message = fmt::format(
        "No server is configured, so there is nothing to sign in to. Start VelmorDocs with a display and sign in "
        "once in its window; started without a display, it then signs in to the server that sign-in saved in {0}.",
        (DataPaths::getConfigPath() / "ClientConfig.json").string());
    ZYR_ERROR(kApplicationOSXChannel, "{0}", message);
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
}

} // namespace

void ApplicationOSX::setRunLoopHook(RunLoopHook hook)
{
    runLoopHook() = std::move(hook);
}

void ApplicationOSX::run_loop(int argc, char** argv)
{
    try {
        if (const RunLoopHook& hook = runLoopHook()) {
            hook(*this, argc, argv);
        } else {
            // Before anything reads or writes the user's folders.
            endUnlessTheOnlyInstance();
            const TerminationSignals signals(
                [this](int) { Halvik::MainRunLoop::shared().post([this] { quit(); }); });
            launch();
            if (hasCurrentServerConfig()) {
                Halvik::MainRunLoop::shared().run();
            } else {
                sayNoServerIsConfigured();
                exitStatus_ = EXIT_FAILURE;
                quit();
            }
        }
        if (quitFailure_) {
            std::rethrow_exception(std::exchange(quitFailure_, nullptr));
        }
    } catch (...) {
        ZYR_LOG_EXCEPTION(kApplicationOSXChannel, "Uncaught exception reached the run loop");
        ZYR_ERROR(kApplicationOSXChannel, "Exiting the run loop - cannot continue");
        throw;
    }
    ZYR_ERROR(kApplicationOSXChannel, "Exiting the run loop");
}
