/*
 * Starts a private message bus and, if asked, a secret-storage daemon as child processes, then
 * points this process at that bus. Control runs from the constructor through start(), which
 * launches the bus, reads its address from a pipe, launches the keyring with that address, waits
 * until it answers and ends in publish(). Any step that fails sets unavailableReason_ and returns
 * early, and the constructor then stops whatever was already running. The two process ids are the
 * shared state: -1 means there is nothing to stop, so cleanup can run more than once.
 */
#include "TestSupport/Keyring/PrivateKeyringSession.h"

#include <boost/filesystem/operations.hpp>
#include <gio/gio.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace VelmorTest {

namespace {

constexpr const char* kBusProgram = "dbus-daemon";
constexpr const char* kKeyringProgram = "gnome-keyring-daemon";
constexpr const char* kKeyringPassword = "keyring-test-password";

// Splits PATH at its colons and tests each folder for an executable of that name. An unset or
// empty PATH falls back to "/usr/bin:/bin", and empty segments are skipped.
bool onPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path && *path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        // find gives npos after the last colon, and min turns that into the end of the string. For
        // "/usr/bin:/bin" (13 characters) the passes cover 0 to 8 and 9 to 13, then start becomes
        // 14 and the loop ends.
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// This process's environment with the given variables replaced.
std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& overrides)
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        for (const auto& [name, value] : overrides) {
            // The "=" belongs to the prefix, so overriding HOME leaves a variable such as HOMEPAGE
            // alone.
            replaced = replaced || text.rfind(name + "=", 0) == 0;
        }
        if (!replaced) {
            result.push_back(text);
        }
    }
    // Overrides are appended after their old entries were dropped, so a name is not listed twice
    // with two values. With no overrides the result is a plain copy.
    for (const auto& [name, value] : overrides) {
        result.push_back(name + "=" + value);
    }
    return result;
}

// Starts the program with stdin and stdout on the given descriptors (-1:
// /dev/null) and stderr on /dev/null; the pid, or -1.
pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment, int input,
            int output)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0) {
        // The copy made by dup2 does not inherit close-on-exec, so a pipe end opened with
        // O_CLOEXEC reaches the child only as its standard stream.
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (output >= 0) {
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        // These pointers borrow from the caller's strings, which must outlive the spawn call; both
        // arrays need a closing null.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& variable : environment) {
        envp.push_back(const_cast<char*>(variable.c_str()));
    }
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int status = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return status == 0 ? pid : -1;
}

// One line from the descriptor, waiting at most the time-out.
std::string readLine(int fd, std::chrono::milliseconds timeout)
{
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // At least 1 ms is passed because the remaining time can round down to 0 or turn negative,
        // and a negative time-out makes poll wait forever. A time-out or an interrupted poll goes
        // back to the deadline check.
        if (::poll(&ready, 1, static_cast<int>(std::max<long long>(left.count(), 1))) <= 0) {
            continue;
        }
        char c;
        // Reads one byte at a time so that nothing after the newline is consumed. A result other
        // than 1 means end of file or an error, and ends the wait early.
        if (::read(fd, &c, 1) != 1) {
            break;
        }
        if (c == '\n') {
            return line;
        }
        line += c;
    }
    return line;
}

// Asks the bus (through a connection of its own) whether the keyring's
// Secret Service answers with a default collection.
bool keyringAnswers(const std::string& address)
{
    GDBusConnection* bus = connectToBus(address);
    if (!bus) {
        return false;
    }
    GError* error = nullptr;
    bool answers = false;
    // NO_AUTO_START keeps the call from asking the bus to launch a service, and 2000 ms bounds a
    // daemon that owns the name but does not reply yet.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                  "org.freedesktop.Secret.Service", "ReadAlias",
                                                  g_variant_new("(s)", "default"), G_VARIANT_TYPE("(o)"),
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, &error);
    if (reply) {
        const gchar* collection = nullptr;
        g_variant_get(reply, "(&o)", &collection);
        // The service answers "/" when no collection has the alias, so a reply alone is not
        // enough. The path points into the reply and must be compared before the unref.
        answers = collection && std::strcmp(collection, "/") != 0;
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return answers;
}

// Asks with SIGTERM, gives the child ten seconds, then kills it. Both ways reap the child, and
// resetting the caller's pid keeps a later call from signalling a reused id.
void stop(pid_t& pid)
{
    // kill treats 0 and -1 as process groups or every reachable process, so an unset pid must
    // never get that far.
    if (pid <= 0) {
        return;
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    const bool ended = waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(10));
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    pid = -1;
}

} // namespace

GDBusConnection* connectToBus(const std::string& address)
{
    GError* error = nullptr;
    // MESSAGE_BUS_CONNECTION makes GIO register with the bus and obtain a unique name, without
    // which the bus would not route calls.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                             | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_clear_error(&error);
    return bus;
}

bool keyringProgramsInstalled()
{
    return onPath(kBusProgram) && onPath(kKeyringProgram);
}

PrivateKeyringSession::PrivateKeyringSession(SecretService service)
{
    // Absent needs only the bus program, so such tests still run where the keyring is not
    // installed.
    if (service == SecretService::Absent ? !onPath(kBusProgram) : !keyringProgramsInstalled()) {
        unavailableReason_ = "dbus-daemon or gnome-keyring-daemon is not installed (Debian packages dbus and "
                             "gnome-keyring)";
        return;
    }
    start(service);
    if (!unavailableReason_.empty()) {
        stop(keyringPid_);
        stop(busPid_);
    }
}

PrivateKeyringSession::~PrivateKeyringSession()
{
    // The keyring goes first, since it is a client of the bus.
    stop(keyringPid_);
    stop(busPid_);
    if (sharedBus_) {
        g_object_unref(sharedBus_);
    }
}

void PrivateKeyringSession::start(SecretService service)
{
    const auto run = folder_ / "run";
    const auto data = folder_ / "data";
    boost::filesystem::create_directories(run);
    boost::filesystem::create_directories(data);
    // The folder holds the bus socket and serves as the keyring's runtime directory, so only the
    // owner gets access.
    boost::filesystem::permissions(run, boost::filesystem::owner_all);
    const auto config = folder_ / "bus.conf";
    writeFile(config, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                      " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                      "<busconfig>\n"
                      "  <type>session</type>\n"
                      "  <listen>unix:dir="
                          + run.string()
                          + "</listen>\n"
                            "  <auth>EXTERNAL</auth>\n"
                            "  <policy context=\"default\">\n"
                            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                            "    <allow eavesdrop=\"true\"/>\n"
                            "    <allow own=\"*\"/>\n"
                            "  </policy>\n"
                            "</busconfig>\n");

    int addressPipe[2];
    if (::pipe2(addressPipe, O_CLOEXEC) != 0) {
        unavailableReason_ = "pipe failed";
        return;
    }
    // The socket gets a generated name inside the run folder, so the address must come from the
    // daemon, which prints it on descriptor 1, the pipe. With --nofork the spawned pid stays the
    // daemon's own, as stop() requires.
    busPid_ = spawn({kBusProgram, "--config-file=" + config.string(), "--nofork", "--print-address=1"},
                    environmentWith({}), -1, addressPipe[1]);
    ::close(addressPipe[1]);
    // The parent has closed its write end by now, so a bus that dies early shows up as end of file
    // instead of using up the 20 seconds.
    busAddress_ = busPid_ > 0 ? readLine(addressPipe[0], std::chrono::seconds(20)) : "";
    ::close(addressPipe[0]);
    if (busAddress_.empty()) {
        unavailableReason_ = "the private session bus did not start";
        return;
    }

    if (service == SecretService::Absent) {
        publish();
        return;
    }

    int passwordPipe[2];
    // Close-on-exec keeps the keyring from inheriting the write end of its own input, which would
    // hold back the end of file it reads the password up to.
    if (::pipe2(passwordPipe, O_CLOEXEC) != 0) {
        unavailableReason_ = "pipe failed";
        return;
    }
    keyringPid_ = spawn({kKeyringProgram, "--foreground", "--unlock", "--components=secrets"},
                        environmentWith({{"DBUS_SESSION_BUS_ADDRESS", busAddress_},
                                         {"XDG_RUNTIME_DIR", run.string()},
                                         {"XDG_DATA_HOME", data.string()},
                                         {"HOME", folder_.str()}}),
                        passwordPipe[0], -1);
    ::close(passwordPipe[0]);
    const std::string password = kKeyringPassword;
    const bool sent = ::write(passwordPipe[1], password.data(), password.size())
                      == static_cast<ssize_t>(password.size());
    ::close(passwordPipe[1]);
    if (keyringPid_ <= 0 || !sent) {
        unavailableReason_ = "gnome-keyring-daemon did not start";
        return;
    }
    // A started process is not yet a usable service, so success is judged by a real call over the
    // bus.
    if (!waitUntil([&] { return keyringAnswers(busAddress_); }, std::chrono::seconds(30))) {
        unavailableReason_ = "gnome-keyring-daemon did not offer a default collection";
        return;
    }
    publish();
}

void PrivateKeyringSession::publish()
{
    ::setenv("DBUS_SESSION_BUS_ADDRESS", busAddress_.c_str(), 1);
    // The variable has to be set first, because GIO looks up the address when it creates the
    // shared connection.
    sharedBus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (sharedBus_) {
        // Shared bus connections end the process by default when they close, which would happen
        // here as soon as the destructor stops the bus.
        g_dbus_connection_set_exit_on_close(sharedBus_, FALSE);
    }
}

} // namespace VelmorTest
