// The program as a process of its own: it starts in scratch per-user
// folders with the build tree's resources and no session bus (or a private
// one with a keyring, when a test gives it), and quits in order on SIGTERM
// or SIGINT sent to its process id.

#include "Keldar/ClientConfig.h"
#include "Keldar/InstallID.h"
#include "Keldar/LoginState.h"
#include "Keldar/Security/StoredCredentialsData.h"
#include "Keldar/ServerConfig.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/Security/tests/FakeKeyList.h"
#include "Keldar/Security/tests/InMemoryStoredCredentials.h"
#include "Keldar/tests/TestApplication.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/Keychain.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/StoredCredentialsIOS.h"
#include "TestSupport/Keyring/PrivateKeyringSession.h"
#include "Ostrum/ServerAddress.h"
#include "Ostrum/Time.h"
#include "TestSupport/FilesUnder.h"
#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/Loopback/SecurityPolicyModel.h"
#include "TestSupport/Loopback/ServerVersionModel.h"
#include "TestSupport/Loopback/SyncCorpusLoader.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace VelmorTest;
namespace fs = boost::filesystem;

// The program in scratch folders of its own; killed by its process id if a
// test leaves it running.
class ProgramRun {
public:
    ProgramRun() : ProgramRun(std::make_shared<Folders>()) {}
    // A second program over the same folders, with an output of its own.
    static std::unique_ptr<ProgramRun> overTheFoldersOf(const ProgramRun& first)
    {
        auto run = std::unique_ptr<ProgramRun>(new ProgramRun(first.folders_));
        run->outputName_ = "output-" + std::to_string(++first.folders_->users) + ".txt";
        return run;
    }

    ~ProgramRun()
    {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

    fs::path dataHome() const { return root_ / "data"; }
    fs::path cacheHome() const { return root_ / "cache"; }
    fs::path runtimeDir() const { return root_ / "runtime"; }
    fs::path configFolder() const { return dataHome() / "VelmorDocs"; }
    fs::path logFolder() const { return configFolder() / "Documents" / "logs"; }

    // How the program finds its resources: through the variable the tests
    // set, or as scripts/run.sh starts it (from the source root, with none
    // of the program's variables, such as the tests' key settings file).
    enum class Launch { ResourceVariable, AsTheRunScript };

    // `extra` variables ("NAME=value") replace any of the same name.
    void start(const std::vector<std::string>& extra = {}, Launch launch = Launch::ResourceVariable,
               const std::vector<std::string>& arguments = {})
    {
        const auto nameOf = [](const std::string& variable) { return variable.substr(0, variable.find('=')); };
        std::vector<std::string> variables;
        for (char** entry = environ; *entry; ++entry) {
            const std::string variable = *entry;
            const std::string name = nameOf(variable);
            const bool replaced = std::any_of(extra.begin(), extra.end(),
                                              [&](const std::string& given) { return nameOf(given) == name; });
            // Without a display the program runs headless unless a test names one.
            const bool display = name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "QT_QPA_PLATFORM";
            if (!replaced && !display && name != "DBUS_SESSION_BUS_ADDRESS" && name.rfind("XDG_", 0) != 0
                && name != "VELMOR_RESOURCE_DIR" && (launch == Launch::ResourceVariable || name.rfind("VELMOR_", 0) != 0))
                variables.push_back(variable);
        }
        variables.push_back("XDG_DATA_HOME=" + dataHome().string());
        variables.push_back("XDG_CACHE_HOME=" + cacheHome().string());
        variables.push_back("XDG_RUNTIME_DIR=" + runtimeDir().string());
        // The build tree's copy of the resources, beside the program.
        if (launch == Launch::ResourceVariable)
            variables.push_back("VELMOR_RESOURCE_DIR=" + programBeside("Resources"));
        variables.insert(variables.end(), extra.begin(), extra.end());
        std::vector<char*> environment;
        for (std::string& variable : variables)
            environment.push_back(variable.data());
        environment.push_back(nullptr);

        // An aborting run must not leave a core file behind.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Nothing to read: a start that waits for its input to end goes on at once.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        const std::string output = (root_ / outputName_).string();
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (launch == Launch::AsTheRunScript)
            posix_spawn_file_actions_addchdir_np(&actions, sourceDir().c_str());
        std::string program = executable_.empty() ? programBeside(VELMOR_PROGRAM) : executable_;
        std::vector<std::string> given = arguments;
        std::vector<char*> argv{program.data()};
        for (std::string& argument : given)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environment.data());
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(spawned, 0) << program;
    }

    void signal(int number) const { ASSERT_EQ(::kill(pid_, number), 0); }
    pid_t pid() const { return pid_; }
    // Another program run the same way (an absolute path).
    void setExecutable(const std::string& path) { executable_ = path; }
    fs::path root() const { return root_; }

    // The files the running program has mapped (its libraries among them).
    std::string mappings() const { return readFile("/proc/" + std::to_string(pid_) + "/maps"); }

    // The wait status once the program has ended within the time.
    std::optional<int> waitForExit(std::chrono::seconds timeout = std::chrono::seconds(30))
    {
        waitUntil(
            [this] {
                int status = 0;
                if (::waitpid(pid_, &status, WNOHANG) == pid_)
                    status_ = status;
                return status_.has_value();
            },
            timeout);
        return status_;
    }

    bool running()
    {
        int status = 0;
        if (!status_ && ::waitpid(pid_, &status, WNOHANG) == pid_)
            status_ = status;
        return !status_;
    }

    // Waits until the program has written its configuration and its first
    // log file (or has ended).
    bool waitUntilStarted()
    {
        return waitUntil(
                   [this] {
                       return !running()
                              || (fs::exists(configFolder() / "ClientConfig.json")
                                  && !logFiles().empty());
                   },
                   std::chrono::seconds(30))
               && running();
    }

    std::vector<std::string> logFiles() const
    {
        std::vector<std::string> files;
        for (const std::string& file : filesUnder(logFolder()))
            if (fs::path(file).extension() == ".log")
                files.push_back(file);
        // Named by the time they were opened, in whichever folder they now
        // lie: the name alone gives the order the lines were written in.
        std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
            return fs::path(a).filename() < fs::path(b).filename();
        });
        return files;
    }

    std::string logText() const
    {
        std::string text;
        for (const std::string& file : logFiles())
            text += readFile(file);
        return text;
    }

    std::string output() const { return readFile(root_ / outputName_); }

    // Every folder and file below the three per-user folders whose mode is
    // not the private one (0700, 0600).
    std::vector<std::string> notPrivate() const
    {
        std::vector<std::string> found;
        for (const fs::path& top : {dataHome(), cacheHome(), runtimeDir()}) {
            boost::system::error_code error;
            for (fs::recursive_directory_iterator it(top, error), end; !error && it != end; it.increment(error)) {
                struct stat status {};
                if (::lstat(it->path().c_str(), &status) != 0)
                    continue;
                const unsigned mode = status.st_mode & 07777;
                if ((S_ISDIR(status.st_mode) && mode != 0700) || (S_ISREG(status.st_mode) && mode != 0600))
                    found.push_back(it->path().string() + " " + std::to_string(mode));
            }
        }
        return found;
    }

private:
    struct Folders {
        TempDir root;
        int users = 0;
    };
    explicit ProgramRun(std::shared_ptr<Folders> folders) : folders_(std::move(folders)), root_(folders_->root.path())
    {
        for (const fs::path& folder : {dataHome(), cacheHome(), runtimeDir()}) {
            fs::create_directories(folder);
            fs::permissions(folder, fs::owner_all);
        }
    }

    std::shared_ptr<Folders> folders_;
    fs::path root_;
    std::string outputName_ = "output.txt";
    std::string executable_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

bool exitedCleanly(const std::optional<int>& status)
{
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

// A server in the run's configuration, as a sign-in in the window leaves
// it, written by this process: a headless start without one ends at once.
// Nobody signs in to it (no credentials are stored).
void configureServer(const ProgramRun& run)
{
    ::setenv("XDG_DATA_HOME", run.dataHome().c_str(), 1);
    TestApplication& app = TestApplication::instance();
    app.setStoredCredentials(boost::make_shared<InMemoryStoredCredentials>());
    const auto clientConfig = boost::make_shared<FakeClientConfig>();
    app.setClientConfig(clientConfig);
    clientConfig->setCurrentServerConfig(ServerConfig::make(ServerAddress::make("https://files.example.invalid")));
    ASSERT_TRUE(clientConfig->save());
}

class ProgramProcessTest : public ::testing::TestWithParam<int> {};

TEST_P(ProgramProcessTest, StartsAndQuitsInOrderOnTheSignal)
{
    ProgramRun run;
    ASSERT_NO_FATAL_FAILURE(configureServer(run));
    run.start();
    ASSERT_TRUE(run.waitUntilStarted()) << run.output();
    // The bridge library is loaded with the program and bound before it starts.
    EXPECT_NE(run.mappings().find("/libpontrel.so"), std::string::npos) << run.mappings();

    run.signal(GetParam());
    const std::optional<int> status = run.waitForExit();
    ASSERT_TRUE(status) << "still running 30 s after the signal";
    EXPECT_TRUE(exitedCleanly(status)) << "wait status " << *status << "\n" << run.output();

    const std::string log = run.logText();
    const std::size_t starting = log.find("VelmorDocs starting up...");
    const std::size_t started = log.find("Startup took");
    const std::size_t terminating = log.find("VelmorDocs terminating...");
    ASSERT_NE(starting, std::string::npos) << log;
    ASSERT_NE(started, std::string::npos) << log;
    ASSERT_NE(terminating, std::string::npos) << log;
    EXPECT_LT(starting, started);
    EXPECT_LT(started, terminating) << log;
    // The launch reaches the workflow machine in its login state, which
    // has no row for it.
    EXPECT_NE(log.find("WorkflowStateController_ has no available transition for event AppEvents::Launch from state 2"),
              std::string::npos)
        << log;
    EXPECT_TRUE(fs::is_directory(run.configFolder() / "Documents" / "Imported" / "Nodes"));
    EXPECT_EQ(run.notPrivate(), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramProcessTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

// The log's ERROR entries (a line with the time stamp and the level, and
// the lines of the exception or backtrace that follow it) that name a
// resource of the program.
std::vector<std::string> resourceErrors(const std::string& log)
{
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (start < log.size()) {
        const std::size_t end = std::min(log.find('\n', start), log.size());
        const std::string line = log.substr(start, end - start);
        const bool stamped = line.size() > 4 && std::isdigit(static_cast<unsigned char>(line[0])) && line[4] == '-';
        if (stamped)
            entries.push_back(line);
        else if (!entries.empty())
            entries.back() += "\n" + line;
        start = end + 1;
    }
    std::vector<std::string> found;
    for (const std::string& entry : entries) {
        if (entry.find(" ERROR ") == std::string::npos)
            continue;
        for (const char* mark : {"key settings", "KeySettings", "Strings", "share/VelmorDocs", "Resources", "resource"})
            if (entry.find(mark) != std::string::npos) {
                found.push_back(entry);
                break;
            }
    }
    return found;
}

TEST(ProgramProcess, StartedAsTheRunScriptWithoutAServerItFindsItsResourcesWritesItsConfigurationAndSaysHowToConfigureOne)
{
    ProgramRun run;
    run.start({}, ProgramRun::Launch::AsTheRunScript);
    // A first start has no server: the headless program says how to
    // configure one and ends with a failure, in order, at once.
    const std::optional<int> status = run.waitForExit(std::chrono::seconds(60));
    ASSERT_TRUE(status) << "still running 60 s after the start\n" << run.output() << run.logText();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << "wait status " << *status;
    const std::string output = run.output();
    EXPECT_NE(output.find("No server is configured"), std::string::npos) << output;
    EXPECT_NE(output.find("sign in once in its window"), std::string::npos) << output;
    EXPECT_NE(output.find((run.configFolder() / "ClientConfig.json").string()), std::string::npos) << output;

    struct stat folder {};
    ASSERT_EQ(::lstat(run.configFolder().c_str(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_TRUE(fs::is_regular_file(run.configFolder() / "ClientConfig.json"));

    const std::string log = run.logText();
    EXPECT_NE(log.find("No server is configured"), std::string::npos) << log;
    EXPECT_NE(log.find("VelmorDocs terminating..."), std::string::npos) << log;
    EXPECT_EQ(resourceErrors(log), std::vector<std::string>()) << log;
    EXPECT_EQ(run.notPrivate(), std::vector<std::string>());
}

TEST(ProgramProcess, StampsTheCurrentServerAsForegroundedAtStartUp)
{
    ProgramRun run;
    // The configuration is written by this process into the program's folder.
    ::setenv("XDG_DATA_HOME", run.dataHome().c_str(), 1);
    TestApplication& app = TestApplication::instance();
    app.setStoredCredentials(boost::make_shared<InMemoryStoredCredentials>());
    const auto clientConfig = boost::make_shared<FakeClientConfig>();
    app.setClientConfig(clientConfig);
    const ServerConfigPtr config = ServerConfig::make(ServerAddress::make("https://files.example.org"));
    clientConfig->setCurrentServerConfig(config);
    clientConfig->save();
    const std::int64_t before = Time::millisecondsSinceEpoch(Time::currentUTCTime());

    run.start();
    ASSERT_TRUE(run.waitUntilStarted()) << run.output();
    ASSERT_TRUE(waitUntil([&] { return LoginState::load(config)->hasForegroundedTime(); },
                          std::chrono::seconds(30)));
    run.signal(SIGTERM);
    EXPECT_TRUE(exitedCleanly(run.waitForExit())) << run.output();

    const boost::shared_ptr<LoginState> state = LoginState::load(config);
    EXPECT_GE(state->getForegroundedTime(), before);
    EXPECT_LE(state->getForegroundedTime(), Time::millisecondsSinceEpoch(Time::currentUTCTime()));
    EXPECT_EQ(run.notPrivate(), std::vector<std::string>());
}

TEST(ProgramProcess, SignsInToItsConfiguredLoopbackServerSyncsAndQuitsInOrderOnSIGTERM)
{
    PrivateKeyringSession keyring;
    if (!keyring.unavailableReason().empty())
        GTEST_SKIP() << "No keyring for this test: " << keyring.unavailableReason();
    ProgramRun run;
    // Everything below is written by this process into the program's folder.
    ::setenv("XDG_DATA_HOME", run.dataHome().c_str(), 1);
    // The identity that the stored credentials' key is made from, saved
    // there for the program to read.
    InstallID::sharedInstance().refresh();

    const std::string user = "qa.returning";
    const std::string password = "Ferry-Beacon-2741";
    TempDir serverFolder;
    LoopbackServer server{serverFolder.path()};
    DeviceApiModel model{server};
    model.addUser(user, password);
    SecurityPolicyModel policies{server, model};
    ServerVersionModel versions{server};
    const SyncAckModel::Device device{user, InstallID::sharedInstance().getDevicePart()};
    SyncAckModel acks{server, model};
    SyncListModel nodes{server, model, acks, device};
    SyncLibrariesModel libraries{server, model};
    FileDownloadModel files{server, model};
    SyncCorpusOptions corpusOptions;
    corpusOptions.documents = 3;
    corpusOptions.firstId = 501;
    const SyncCorpus corpus = loadSyncCorpus(corpusOptions, device, nodes, libraries, files, acks);

    // As an earlier run left it: the loopback server configured, its policy
    // allowing automatic login, the user signed in when the program went
    // away a minute ago, and the name and password in the keyring.
    TestApplication& app = TestApplication::instance();
    // The credentials' key is derived from the identity, not a list's keys.
    app.setKeyList(boost::make_shared<FakeKeyList>());
    app.setStoredCredentials(boost::make_shared<StoredCredentialsIOS>(boost::make_shared<SecretServiceKeychain>()));
    const auto clientConfig = boost::make_shared<FakeClientConfig>();
    app.setClientConfig(clientConfig);
    const ServerConfigPtr config = ServerConfig::make(ServerAddress::make(server.url()));
    // The policy is kept in the data store's folder.
    config->setDatabaseID(DeviceApiModel::databaseIdFor(user));
    const auto policy = SecurityPolicy::make();
    policy->setAllowAutomaticLogin(true);
    policy->setAllowCachedCredentials(true);
    policy->setBackgroundLogoutTime(30);
    config->saveSecurityPolicy(policy, "");
    clientConfig->setCurrentServerConfig(config);
    ASSERT_TRUE(clientConfig->save());
    const boost::shared_ptr<LoginState> loginState = config->getLoginState();
    loginState->setWasLoggedInAtLastBackgroundOrExit(true);
    loginState->setBackgroundedTime(Time::millisecondsSinceEpoch(Time::currentUTCTime()) - 60000);
    const auto credentials = StoredCredentialsData::make();
    credentials->setUsername(user);
    credentials->setPassword(password);
    app.getStoredCredentials()->storeCredentialsData(config, credentials);

    // OpenSSL's anchor file variable stands in for the system's anchors.
    run.start({"DBUS_SESSION_BUS_ADDRESS=" + keyring.busAddress(), "SSL_CERT_FILE=" + server.anchorFile().string()});
    ASSERT_TRUE(run.waitUntilStarted()) << run.output();
    // Every document's data fetched: the program signed in and synced.
    const auto fetched = [&] {
        for (const std::int64_t id : corpus.documents) {
            const std::vector<int> answers = files.answers(id);
            if (std::find(answers.begin(), answers.end(), 200) == answers.end())
                return false;
        }
        return true;
    };
    ASSERT_TRUE(waitUntil(fetched, std::chrono::seconds(60))) << run.logText();

    run.signal(SIGTERM);
    const std::optional<int> status = run.waitForExit();
    ASSERT_TRUE(status) << "still running 30 s after the signal";
    EXPECT_TRUE(exitedCleanly(status)) << "wait status " << *status << "\n" << run.output();

    std::vector<std::string> received;
    for (const RecordedRequest& request : server.requests())
        received.push_back(request.method + " " + request.target.substr(0, request.target.find('?')));
    const auto at = [&](const std::string& line) {
        return std::find(received.begin(), received.end(), line) - received.begin();
    };
    const std::string login = "POST /device/authorization/login";
    EXPECT_EQ(std::count(received.begin(), received.end(), login), 1);
    EXPECT_LT(at(std::string("GET ") + SecurityPolicyModel::PolicyPath), at(login));
    const std::string log = run.logText();
    // The login's success reaches the workflow machine in its browse state.
    const std::size_t browsing
        = log.find("WorkflowStateController_ has no available transition for event LoginStatus::LoginSuccess from state 3");
    const std::size_t terminating = log.find("VelmorDocs terminating...");
    ASSERT_NE(browsing, std::string::npos) << log;
    ASSERT_NE(terminating, std::string::npos) << log;
    EXPECT_LT(browsing, terminating);
    // The signed-in store, its queues and its index are the user's alone.
    EXPECT_EQ(run.notPrivate(), std::vector<std::string>());
}

TEST(ProgramProcess, AnUndecryptableConfigurationEndsTheProgramWithAFailure)
{
    ProgramRun run;
    fs::create_directories(run.configFolder());
    fs::permissions(run.configFolder(), fs::owner_all);
    writeFile(run.configFolder() / "ClientConfig.json", std::string(64, '\x5a'));

    run.start();
    const std::optional<int> status = run.waitForExit();
    ASSERT_TRUE(status) << "still running 30 s after start";
    EXPECT_FALSE(exitedCleanly(status)) << run.output();
}

// The window mode, on Qt's offscreen platform.
const std::string kOffscreen = "QT_QPA_PLATFORM=offscreen";

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST(ProgramWindow, StartsOnTheOffscreenPlatformAndQuitsOnceOnSIGTERM)
{
    ProgramRun run;
    run.start({kOffscreen, "LANG=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8"});
    ASSERT_TRUE(run.waitUntilStarted()) << run.output();
    // The window's libraries are the program's own.
    EXPECT_NE(run.mappings().find("libQt6Widgets"), std::string::npos);
    ASSERT_TRUE(waitUntil([&] { return run.logText().find("Main window shown") != std::string::npos; },
                          std::chrono::seconds(30)))
        << run.logText();
    run.signal(SIGTERM);
    const std::optional<int> status = run.waitForExit();
    ASSERT_TRUE(status) << "still running 30 s after the signal";
    EXPECT_TRUE(exitedCleanly(status)) << "wait status " << *status << "\n" << run.output();
    const std::string log = run.logText();
    EXPECT_EQ(occurrences(log, "VelmorDocs terminating..."), 1u) << log;
    EXPECT_LT(log.find("Startup took"), log.find("Main window shown")) << log;
    EXPECT_LT(log.find("Main window shown"), log.find("VelmorDocs terminating...")) << log;
    // Numbers the core writes keep their point under a German locale.
    EXPECT_NE(log.find("Main window shown; numbers in the \"C\" locale"), std::string::npos) << log;
    const std::size_t took = log.find("Startup took");
    ASSERT_NE(took, std::string::npos);
    const std::string line = log.substr(took, log.find('\n', took) - took);
    EXPECT_NE(line.find('.'), std::string::npos) << line;
    EXPECT_EQ(line.find(','), std::string::npos) << line;
    EXPECT_EQ(run.notPrivate(), std::vector<std::string>());
}

TEST(ProgramWindow, OfTwoLinkArgumentsOnlyTheLastIsOpenedOnceAfterTheStart)
{
    ProgramRun run;
    run.start({kOffscreen}, ProgramRun::Launch::ResourceVariable,
              {"velmordocs://first.invalid/one", "velmordocs://second.invalid/two"});
    ASSERT_TRUE(run.waitUntilStarted()) << run.output();
    ASSERT_TRUE(waitUntil([&] { return run.logText().find("handleOpenUrl: ") != std::string::npos; },
                          std::chrono::seconds(30)))
        << run.logText();
    run.signal(SIGTERM);
    ASSERT_TRUE(exitedCleanly(run.waitForExit())) << run.output();
    const std::string log = run.logText();
    EXPECT_EQ(occurrences(log, "handleOpenUrl: "), 1u) << log;
    EXPECT_EQ(log.find("first.invalid"), std::string::npos) << log;
    EXPECT_LT(log.find("Startup took"), log.find("handleOpenUrl: ")) << log;
}

TEST(ProgramWindow, ASecondProgramHandsItsLinkToTheFirstAndOneOverOtherFoldersRunsOnItsOwn)
{
    ProgramRun first;
    first.start({kOffscreen});
    ASSERT_TRUE(first.waitUntilStarted()) << first.output();
    ASSERT_TRUE(waitUntil([&] { return first.logText().find("Startup took") != std::string::npos; },
                          std::chrono::seconds(30)));

    const std::unique_ptr<ProgramRun> second = ProgramRun::overTheFoldersOf(first);
    second->start({kOffscreen}, ProgramRun::Launch::ResourceVariable, {"velmordocs://handed.invalid/over"});
    const std::optional<int> handed = second->waitForExit(std::chrono::seconds(10));
    ASSERT_TRUE(handed) << "the second program still runs";
    EXPECT_TRUE(exitedCleanly(handed)) << second->output();
    ASSERT_TRUE(waitUntil([&] { return first.logText().find("handleOpenUrl: ") != std::string::npos; },
                          std::chrono::seconds(30)))
        << first.logText();
    EXPECT_NE(first.logText().find("Opening a link handed over by another instance"), std::string::npos);

    ProgramRun elsewhere;
    // Its own configuration folder, the same private temporary folder.
    elsewhere.start({kOffscreen, "XDG_RUNTIME_DIR=" + first.runtimeDir().string()});
    ASSERT_TRUE(elsewhere.waitUntilStarted()) << elsewhere.output();
    EXPECT_TRUE(elsewhere.running());
    for (ProgramRun* run : {&first, &elsewhere}) {
        run->signal(SIGTERM);
        EXPECT_TRUE(exitedCleanly(run->waitForExit())) << run->output();
    }
}

TEST(ProgramWindow, AFileHandedToTheRunningProgramKeepsTheBytesOfItsName)
{
    ProgramRun first;
    first.start({kOffscreen});
    ASSERT_TRUE(first.waitUntilStarted()) << first.output();
    ASSERT_TRUE(waitUntil([&] { return first.logText().find("Startup took") != std::string::npos; },
                          std::chrono::seconds(30)));
    // A file name is bytes; this one is no UTF-8.
    const std::string file = (first.root() / "Na\xefve caf\xe9.obr").string();
    writeFile(file, "INV-2042\n");
    const std::unique_ptr<ProgramRun> second = ProgramRun::overTheFoldersOf(first);
    second->start({kOffscreen}, ProgramRun::Launch::ResourceVariable, {file});
    EXPECT_TRUE(exitedCleanly(second->waitForExit())) << second->output();
    EXPECT_TRUE(waitUntil([&] { return first.logText().find("handleOpenUrl: " + file + " ") != std::string::npos; },
                          std::chrono::seconds(30)))
        << first.logText();
    first.signal(SIGTERM);
    EXPECT_TRUE(exitedCleanly(first.waitForExit())) << first.output();
}

} // namespace

namespace {

TEST(ProgramWindow, TheDesktopOpensALinkOfTheProgramsSchemeInTheRunningProgram)
{
    ProgramRun first;
    // The desktop entry registered in the scratch data folder, its command the
    // program of the build tree.
    const fs::path applications = first.dataHome() / "applications";
    fs::create_directories(applications);
    std::string entry = readFile(fs::path(sourceDir()) / "OSX/VelmorDocsOSX/VelmorDocsOSX/Desktop/velmordocs.desktop");
    const std::string exec = "Exec=velmordocs ";
    ASSERT_NE(entry.find(exec), std::string::npos);
    entry.replace(entry.find(exec), exec.size(), "Exec=" + programBeside(VELMOR_PROGRAM) + " ");
    writeFile(applications / "velmordocs.desktop", entry);
    const std::string configHome = "XDG_CONFIG_HOME=" + (first.root() / "config").string();
    const std::string dataHome = "XDG_DATA_HOME=" + first.dataHome().string();
    fs::create_directories(first.root() / "config");
    ASSERT_EQ(std::system(("env " + configHome + " " + dataHome
                           + " xdg-mime default velmordocs.desktop x-scheme-handler/velmordocs")
                              .c_str()),
              0);

    first.start({kOffscreen});
    ASSERT_TRUE(first.waitUntilStarted()) << first.output();
    ASSERT_TRUE(waitUntil([&] { return first.logText().find("Main window shown") != std::string::npos; },
                          std::chrono::seconds(30)));
    const std::unique_ptr<ProgramRun> opener = ProgramRun::overTheFoldersOf(first);
    opener->setExecutable("/usr/bin/xdg-open");
    // xdg-open asks the scheme handlers only when a display is named; the
    // program it starts takes the offscreen platform all the same, so no
    // server has to be behind the name.
    opener->start({kOffscreen, configHome, "XDG_CURRENT_DESKTOP=", "DE=", "DISPLAY=:velmor-unused"},
                  ProgramRun::Launch::ResourceVariable,
                  {"velmordocs://desktop.invalid/open"});
    EXPECT_TRUE(exitedCleanly(opener->waitForExit())) << opener->output();
    EXPECT_TRUE(waitUntil(
        [&] { return first.logText().find("Opening a link handed over by another instance") != std::string::npos; },
        std::chrono::seconds(30)))
        << first.logText() << opener->output();
    first.signal(SIGTERM);
    EXPECT_TRUE(exitedCleanly(first.waitForExit())) << first.output();
}

} // namespace

namespace {

TEST(ProgramWindow, SIGTERMEndsTheProgramWhileTheServerLinkBoxOfItsArgumentIsOpen)
{
    ProgramRun run;
    run.start({kOffscreen}, ProgramRun::Launch::ResourceVariable, {"kvq://files.example.org/velmor"});
    ASSERT_TRUE(run.waitUntilStarted()) << run.output();
    ASSERT_TRUE(waitUntil([&] { return run.logText().find("handleOpenUrl: ") != std::string::npos; },
                          std::chrono::seconds(30)))
        << run.logText();
    const std::string before = readFile(run.configFolder() / "ClientConfig.json");
    run.signal(SIGTERM);
    const std::optional<int> status = run.waitForExit(std::chrono::seconds(10));
    ASSERT_TRUE(status) << "still running 10 s after the signal\n" << run.logText();
    EXPECT_TRUE(exitedCleanly(status)) << run.output();
    const std::string log = run.logText();
    EXPECT_EQ(occurrences(log, "VelmorDocs terminating..."), 1u) << log;
    // The box ended without an answer: no switch of servers.
    EXPECT_EQ(readFile(run.configFolder() / "ClientConfig.json"), before);
}

} // namespace

namespace {

// A file of /proc, or empty when its process ended meanwhile: reading one
// of an ended process fails, and the stream throws.
std::string procFile(const fs::path& path)
{
    try {
        return readFile(path);
    } catch (const std::exception&) {
        return {};
    }
}

// The processes whose command line names the text.
std::vector<pid_t> processesNaming(const std::string& text)
{
    std::vector<pid_t> found;
    for (fs::directory_iterator it("/proc"), end; it != end; ++it) {
        const std::string name = it->path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return std::isdigit(c); }))
            continue;
        // A process may end between the listing and the read.
        std::string line = procFile(it->path() / "cmdline");
        std::replace(line.begin(), line.end(), '\0', ' ');
        if (line.find(text) != std::string::npos)
            found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

// The processes the given one started and that still run, each with the
// file name of its program.
std::vector<std::pair<pid_t, std::string>> childrenOf(pid_t parent)
{
    std::vector<std::pair<pid_t, std::string>> found;
    for (fs::directory_iterator it("/proc"), end; it != end; ++it) {
        const std::string name = it->path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return std::isdigit(c); }))
            continue;
        // The parent follows the command's name, which may hold blanks and
        // parentheses of its own.
        const std::string stat = procFile(it->path() / "stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 1));
        std::string state;
        long ppid = 0;
        fields >> state >> ppid;
        boost::system::error_code error;
        const fs::path program = fs::read_symlink(it->path() / "exe", error);
        if (ppid == parent && !error)
            found.emplace_back(static_cast<pid_t>(std::stol(name)), program.filename().string());
    }
    return found;
}

// The variable in the running process's environment; empty when it has none.
std::string environmentOf(pid_t pid, const std::string& variable)
{
    const std::string environment = readFile("/proc/" + std::to_string(pid) + "/environ");
    std::size_t start = 0;
    while (start < environment.size()) {
        const std::size_t end = std::min(environment.find('\0', start), environment.size());
        if (environment.compare(start, variable.size() + 1, variable + "=") == 0)
            return environment.substr(start + variable.size() + 1, end - start - variable.size() - 1);
        start = end + 1;
    }
    return {};
}

// The Secret Service's items of the program (by their service attribute) on
// the bus at the address; none when the bus or the service does not answer.
std::optional<std::vector<std::string>> programSecrets(const std::string& address)
{
    GDBusConnection* bus = connectToBus(address);
    if (!bus)
        return std::nullopt;
    GError* error = nullptr;
    GVariantBuilder attributes;
    g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&attributes, "{ss}", "service", StoredCredentialsIOS::getKeychainService().c_str());
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                  "org.freedesktop.Secret.Service", "SearchItems",
                                                  g_variant_new("(a{ss})", &attributes), G_VARIANT_TYPE("(aoao)"),
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, nullptr, &error);
    g_clear_error(&error);
    std::optional<std::vector<std::string>> items;
    if (reply) {
        items.emplace();
        GVariantIter* unlocked = nullptr;
        GVariantIter* locked = nullptr;
        g_variant_get(reply, "(aoao)", &unlocked, &locked);
        for (GVariantIter* list : {unlocked, locked}) {
            const gchar* path = nullptr;
            while (g_variant_iter_next(list, "&o", &path))
                items->push_back(path);
            g_variant_iter_free(list);
        }
        g_variant_unref(reply);
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return items;
}

// A folder of links to every program on this PATH but the one named, as a
// PATH of its own.
std::string pathWithout(const std::string& left, const fs::path& folder)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path && *path ? path : "/usr/bin:/bin");
    for (std::string entry; std::getline(folders, entry, ':');) {
        boost::system::error_code error;
        for (fs::directory_iterator it(entry, error), end; !error && it != end; it.increment(error)) {
            const fs::path link = folder / it->path().filename();
            if (it->path().filename() != left && !fs::exists(fs::symlink_status(link)))
                fs::create_symlink(it->path(), link);
        }
    }
    return folder.string();
}

struct DemoCase {
    const char* name;
    // gnome-keyring-daemon on the script's PATH.
    bool keyringInstalled;
    // SIGTERM to the script itself, else to the program it printed.
    bool signalTheScript;
    int exitStatus;
};

void PrintTo(const DemoCase& demo, std::ostream* out)
{
    *out << demo.name;
}

class ProgramWindowDemoScript : public ::testing::TestWithParam<DemoCase> {};

TEST_P(ProgramWindowDemoScript, RunsTheProgramAgainstItsServerOnAKeyringOfItsOwnAndLeavesNothingBehind)
{
    const DemoCase& demo = GetParam();
    // Stands in for the user's own session bus and keyring.
    PrivateKeyringSession userSession;
    if (!userSession.unavailableReason().empty())
        GTEST_SKIP() << "No keyring for this test: " << userSession.unavailableReason();
    ProgramRun script;
    script.setExecutable("/bin/bash");
    // The build tree of this test program: four levels above the program.
    const fs::path build = fs::path(programBeside(VELMOR_PROGRAM)).parent_path().parent_path().parent_path().parent_path();
    std::vector<std::string> variables{kOffscreen, "TMPDIR=" + script.root().string(),
                                       "DBUS_SESSION_BUS_ADDRESS=" + userSession.busAddress()};
    TempDir programs;
    if (!demo.keyringInstalled)
        variables.push_back("PATH=" + pathWithout("gnome-keyring-daemon", programs.path()));
    script.start(variables, ProgramRun::Launch::ResourceVariable,
                 {(fs::path(sourceDir()) / "scripts" / "demo.sh").string(), build.string()});
    const std::string mark = "program:  process ";
    ASSERT_TRUE(waitUntil([&] { return script.output().find(mark) != std::string::npos; }, std::chrono::seconds(60)))
        << script.output();
    const std::string output = script.output();
    const pid_t program = static_cast<pid_t>(std::stol(output.substr(output.find(mark) + mark.size())));
    EXPECT_NE(output.find("password: "), std::string::npos);
    EXPECT_EQ(output.find("demo.sh: no private keyring") == std::string::npos, demo.keyringInstalled) << output;

    fs::path scratch;
    for (fs::directory_iterator it(script.root()), end; it != end; ++it)
        if (it->path().filename().string().rfind("velmordocs-demo.", 0) == 0)
            scratch = it->path();
    ASSERT_FALSE(scratch.empty());
    struct stat account {};
    ASSERT_EQ(::stat((scratch / "account").c_str(), &account), 0);
    EXPECT_EQ(account.st_mode & 07777, 0600u);
    struct stat folder {};
    ASSERT_EQ(::stat(scratch.c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    const fs::path logs = scratch / "data" / "VelmorDocs" / "Documents" / "logs";
    const auto logText = [&] {
        std::string text;
        for (const std::string& file : filesUnder(logs))
            text += readFile(file);
        return text;
    };
    ASSERT_TRUE(waitUntil([&] { return logText().find("Main window shown") != std::string::npos; },
                          std::chrono::seconds(30)))
        << script.output();
    EXPECT_FALSE(processesNaming(scratch.string()).empty());

    // The bus of the server and the program is the run's own, in the
    // scratch folder; with a keyring on it, the server left the account's
    // user name there.
    const std::vector<std::pair<pid_t, std::string>> started = childrenOf(script.pid());
    std::vector<std::string> names;
    for (const auto& [pid, name] : started)
        names.push_back(name);
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected{"velmor_demo_server", VELMOR_PROGRAM};
    if (demo.keyringInstalled)
        expected.insert(expected.end(), {"dbus-daemon", "gnome-keyring-daemon"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    const std::string bus = environmentOf(program, "DBUS_SESSION_BUS_ADDRESS");
    EXPECT_NE(bus.find(scratch.string()), std::string::npos) << bus;
    for (const auto& [pid, name] : started) {
        if (name == "velmor_demo_server") {
            EXPECT_EQ(environmentOf(pid, "DBUS_SESSION_BUS_ADDRESS"), bus);
        }
    }
    if (demo.keyringInstalled) {
        EXPECT_TRUE(fs::is_directory(scratch / "data" / "keyrings"));
        const std::optional<std::vector<std::string>> stored = programSecrets(bus);
        ASSERT_TRUE(stored) << "the run's keyring does not answer on " << bus;
        EXPECT_FALSE(stored->empty());
    }

    ASSERT_EQ(::kill(demo.signalTheScript ? script.pid() : program, SIGTERM), 0);
    const std::optional<int> status = script.waitForExit();
    ASSERT_TRUE(status) << "still running 30 s after the signal\n" << script.output();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == demo.exitStatus)
        << "wait status " << *status << "\n" << script.output();
    EXPECT_FALSE(fs::exists(scratch));
    EXPECT_TRUE(processesNaming(scratch.string()).empty());
    // Ended and waited for by the script, each by its own process id.
    for (const auto& [pid, name] : started)
        EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid))) << name << " " << pid;
    // The user's own keyring answers and holds nothing of the program.
    const std::optional<std::vector<std::string>> userSecrets = programSecrets(userSession.busAddress());
    ASSERT_TRUE(userSecrets) << "the user's keyring does not answer";
    EXPECT_EQ(*userSecrets, std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Demo, ProgramWindowDemoScript,
                         ::testing::Values(DemoCase{"SIGTERMToTheProgram", true, false, 0},
                                           DemoCase{"SIGTERMToTheScript", true, true, 143},
                                           DemoCase{"WithoutGnomeKeyring", false, false, 0}),
                         [](const ::testing::TestParamInfo<DemoCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

const std::string kFoldersInUse = "Another VelmorDocs is already running over these folders; this start ends.";

// What runs over the folders when a headless program starts.
enum class Holder {
    // A windowed start cut down to its hand-over: it holds the lock and
    // writes nothing to the folders.
    WindowedHandOff,
    HeadlessProgram,
    WindowedProgram,
};

struct HolderCase {
    const char* name;
    Holder holder;
};

void PrintTo(const HolderCase& holder, std::ostream* out)
{
    *out << holder.name;
}

// True once the holder runs as the instance of its folders.
bool startHolder(ProgramRun& run, Holder holder)
{
    switch (holder) {
    case Holder::WindowedHandOff: {
        const fs::path report = run.root() / "holder.report";
        run.setExecutable(programBeside("velmorui_handoff_child"));
        run.start({}, ProgramRun::Launch::ResourceVariable, {report.string()});
        return waitUntil([&] { return !run.running() || (fs::exists(report) && readFile(report) == "running\n"); },
                         std::chrono::seconds(60))
               && run.running();
    }
    case Holder::HeadlessProgram:
        configureServer(run);
        run.start();
        break;
    case Holder::WindowedProgram:
        run.start({kOffscreen});
        break;
    }
    return run.waitUntilStarted()
           && waitUntil([&] { return !run.running() || run.logText().find("Startup took") != std::string::npos; },
                        std::chrono::seconds(60))
           && run.running();
}

class ProgramInstanceLock : public ::testing::TestWithParam<HolderCase> {};

TEST_P(ProgramInstanceLock, AHeadlessStartOverFoldersInUseSaysSoAndEndsWithAFailureTouchingNothing)
{
    const Holder holder = GetParam().holder;
    ProgramRun first;
    ASSERT_TRUE(startHolder(first, holder)) << first.output();
    const std::vector<std::string> filesBefore = filesUnder(first.dataHome());
    const std::vector<std::string> logsBefore = first.logFiles();

    const std::unique_ptr<ProgramRun> second = ProgramRun::overTheFoldersOf(first);
    second->start();
    const std::optional<int> status = second->waitForExit(std::chrono::seconds(60));
    ASSERT_TRUE(status) << "the headless program runs beside the first\n" << second->output();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << "wait status " << *status;
    EXPECT_NE(second->output().find(kFoldersInUse), std::string::npos) << second->output();
    EXPECT_TRUE(first.running()) << first.output();
    // No log file of its own, no start-up, no sign-in.
    EXPECT_EQ(first.logFiles(), logsBefore);
    EXPECT_EQ(occurrences(first.logText(), "VelmorDocs starting up..."), holder == Holder::WindowedHandOff ? 0u : 1u)
        << first.logText();
    if (holder == Holder::WindowedHandOff) {
        // Nothing else writes there.
        EXPECT_EQ(filesBefore, std::vector<std::string>());
        EXPECT_EQ(filesUnder(first.dataHome()), std::vector<std::string>());
    }

    // The first keeps the folders: a start after it is over runs.
    first.signal(SIGTERM);
    ASSERT_TRUE(first.waitForExit()) << first.output();
    const std::size_t startsBefore = occurrences(first.logText(), "Startup took");
    ASSERT_NO_FATAL_FAILURE(configureServer(first));
    const std::unique_ptr<ProgramRun> third = ProgramRun::overTheFoldersOf(first);
    third->start();
    ASSERT_TRUE(waitUntil(
        [&] { return !third->running() || occurrences(third->logText(), "Startup took") > startsBefore; },
        std::chrono::seconds(60)));
    ASSERT_TRUE(third->running()) << third->output();
    third->signal(SIGTERM);
    EXPECT_TRUE(exitedCleanly(third->waitForExit())) << third->output();
}

INSTANTIATE_TEST_SUITE_P(Holders, ProgramInstanceLock,
                         ::testing::Values(HolderCase{"WindowedHandOff", Holder::WindowedHandOff},
                                           HolderCase{"HeadlessProgram", Holder::HeadlessProgram},
                                           HolderCase{"WindowedProgram", Holder::WindowedProgram}),
                         [](const ::testing::TestParamInfo<HolderCase>& info) { return std::string(info.param.name); });

TEST(ProgramInstanceLock, AWindowedStartBesideAHeadlessProgramEndsWithoutRunning)
{
    ProgramRun first;
    ASSERT_TRUE(startHolder(first, Holder::HeadlessProgram)) << first.output();
    const std::vector<std::string> logsBefore = first.logFiles();

    const std::unique_ptr<ProgramRun> second = ProgramRun::overTheFoldersOf(first);
    second->start({kOffscreen}, ProgramRun::Launch::ResourceVariable, {"velmordocs://handed.invalid/nobody"});
    // The headless program takes no hand-over: the start waits a few seconds
    // for one, then ends.
    const std::optional<int> status = second->waitForExit(std::chrono::seconds(60));
    ASSERT_TRUE(status) << "the windowed program runs beside the headless one\n" << second->output();
    EXPECT_TRUE(exitedCleanly(status)) << "wait status " << *status << "\n" << second->output();
    EXPECT_TRUE(first.running()) << first.output();
    EXPECT_EQ(first.logFiles(), logsBefore);
    EXPECT_EQ(occurrences(first.logText(), "VelmorDocs starting up..."), 1u) << first.logText();
    first.signal(SIGTERM);
    EXPECT_TRUE(exitedCleanly(first.waitForExit())) << first.output();
}

} // namespace
