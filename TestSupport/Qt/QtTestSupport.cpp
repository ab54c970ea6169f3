#include "TestSupport/Qt/QtTestSupport.h"

#include "Pontrel/helpers/QtMainRunLoopDriver.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QAbstractItemModel>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtGui/QWindow>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <cstring>

extern char** environ;

namespace VelmorTest {

namespace {
QApplication* application = nullptr;
// QApplication keeps references to these for its life. The platform goes
// in as "-platform", not through the environment: a test may make the
// application after its login started worker threads, and a variable added
// then moves the environment under a thread reading it (tzset, say).
int applicationArgc = 3;
char applicationName[] = "velmor-qt-tests";
char platformOption[] = "-platform";
char platformName[32] = "";
char* applicationArgv[] = {applicationName, platformOption, platformName, nullptr};

// Qt's accessibility bridge asks for the session bus as the first widget
// changes on X; with no address libdbus starts a bus for the display
// through dbus-launch, and under load that read was seen to block the test
// for good. An address that leads nowhere fails at once; a test with a bus
// of its own has set it already, or sets it after.
void noSessionBusUnlessGiven()
{
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmor-test-session-bus", 1);
    }
}

// A modal window nobody answers would hold a test in its loop until the
// runner's time limit with nothing said: after two minutes it fails the
// test, naming the window, and is closed.
void watchForUnansweredModals(QApplication& app)
{
    struct Seen {
        QPointer<QWidget> modal;
        std::chrono::steady_clock::time_point since;
    };
    auto seen = std::make_shared<Seen>();
    auto* watch = new QTimer(&app);
    QObject::connect(watch, &QTimer::timeout, watch, [seen] {
        QWidget* const modal = QApplication::activeModalWidget();
        const auto now = std::chrono::steady_clock::now();
        if (!modal || seen->modal != modal) {
            *seen = {modal, now};
            return;
        }
        if (now - seen->since < std::chrono::minutes(2)) {
            return;
        }
        QString text = modal->windowTitle();
        if (const auto* box = qobject_cast<QMessageBox*>(modal)) {
            text += " | " + box->text() + " | " + box->informativeText();
        }
        ADD_FAILURE() << "a modal window stayed unanswered for two minutes: " << text.toStdString();
        seen->modal = nullptr;
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
    });
    watch->start(1000);
}
} // namespace

QApplication& qtApplication()
{
    return qtApplicationOn("offscreen");
}

QApplication& qtApplicationOn(const char* platform)
{
    if (!application) {
        // Qt takes its options out of these; an application made again
        // after endQtApplication gets them anew.
        std::snprintf(platformName, sizeof platformName, "%s", platform);
        applicationArgc = 3;
        applicationArgv[1] = platformOption;
        applicationArgv[2] = platformName;
        if (std::strcmp(platform, "xcb") == 0) {
            noSessionBusUnlessGiven();
        }
        application = new QApplication(applicationArgc, applicationArgv);
        EXPECT_EQ(QGuiApplication::platformName().toStdString(), platform) << "the application's platform";
        Pontrel::QtMainRunLoopDriver::install();
        watchForUnansweredModals(*application);
    }
    return *application;
}

bool qtApplicationExists()
{
    return application != nullptr;
}

void endQtApplication()
{
    if (!application) {
        return;
    }
    Pontrel::QtMainRunLoopDriver::uninstall();
    delete application;
    application = nullptr;
}

bool pumpQtUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    qtApplication();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return condition();
        }
        // Wakes for every Qt event; the slice bounds how long a condition
        // made true by another thread goes unnoticed.
        QEventLoop slice;
        QTimer::singleShot(5, &slice, &QEventLoop::quit);
        slice.exec();
    }
    return true;
}

bool pumpQtUntilExposed(QWidget& window)
{
    return pumpQtUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); });
}

QModelIndex waitForRowTitled(QAbstractItemModel& model, const QModelIndex& parent, const std::string& title,
                             bool fetch, std::chrono::milliseconds timeout)
{
    QModelIndex found;
    EXPECT_TRUE(pumpQtUntil(
        [&] {
            if (fetch && model.canFetchMore(parent)) {
                model.fetchMore(parent);
            }
            for (int row = 0; row < model.rowCount(parent); ++row) {
                const QModelIndex index = model.index(row, 0, parent);
                if (index.data().toString().toStdString() == title) {
                    found = index;
                    return true;
                }
            }
            return false;
        },
        timeout))
        << title;
    return found;
}

void whenModalBoxOpens(std::function<void(QMessageBox&)> opened)
{
    auto* watch = new QTimer(&qtApplication());
    QObject::connect(watch, &QTimer::timeout, watch, [watch, opened = std::move(opened)] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            return;
        }
        watch->stop();
        watch->deleteLater();
        opened(*box);
    });
    watch->start(5);
}

void clickBoxButton(QMessageBox& box, int position)
{
    const auto buttons = box.buttons();
    if (position >= 0 && position < buttons.size()) {
        QTest::mouseClick(buttons.at(position), Qt::LeftButton);
    }
}

void answerModalBox(int position, std::function<void(QMessageBox&)> inspect)
{
    whenModalBoxOpens([position, inspect = std::move(inspect)](QMessageBox& box) {
        if (inspect) {
            inspect(box);
        }
        clickBoxButton(box, position);
    });
}

std::string saveTestPng(const QImage& picture, const std::string& name)
{
    const char* build = std::getenv("VELMOR_BINARY_DIR");
    const QString folder = QDir(QString::fromLocal8Bit(build ? build : ".")).filePath(QStringLiteral("test-screenshots"));
    if (!QDir().mkpath(folder)) {
        return {};
    }
    const QString path = QDir(folder).filePath(QString::fromStdString(name) + QStringLiteral(".png"));
    return picture.save(path, "PNG") ? path.toStdString() : std::string();
}

std::string grabTestPng(QWidget& widget, const std::string& name)
{
    return saveTestPng(widget.grab().toImage(), name);
}

namespace {

// Spawns the argument vector (PATH searched) with the descriptor dups
// given as {from, to}; -1 on failure.
pid_t spawnWith(const std::vector<std::string>& arguments, const std::vector<std::pair<int, int>>& dups,
                const std::vector<int>& closes)
{
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    for (const auto& [from, to] : dups) {
        ::posix_spawn_file_actions_adddup2(&actions, from, to);
    }
    for (int fd : closes) {
        ::posix_spawn_file_actions_addclose(&actions, fd);
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

void endChild(pid_t pid)
{
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

} // namespace

XvfbServer::XvfbServer()
{
    // CTest labels these tests "xvfb" by the suite's name.
    if (const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
        const std::string suite = test->test_suite_name();
        EXPECT_TRUE(suite.find("OnX11") != std::string::npos || suite == "Journey")
            << "a test on a private X server has \"OnX11\" in its suite's name (or is a Journey): " << suite;
    }
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        return;
    }
    // The server writes its display number to descriptor 3 once it accepts
    // connections. Its output goes nowhere, and it ends itself when its
    // last client leaves: a test process that dies without its destructors
    // (a sanitizer's abort) leaves no server holding the runner's pipes.
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = devNull < 0 ? -1
                                  : spawnWith({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-terminate", "-screen",
                                               "0", "1280x800x24"},
                                              {{pipe[1], 3}, {devNull, 1}, {devNull, 2}}, {});
    if (devNull >= 0) {
        ::close(devNull);
    }
    ::close(pipe[1]);
    if (pid < 0) {
        ::close(pipe[0]);
        return;
    }
    pid_ = pid;
    std::string number;
    pollfd wait{pipe[0], POLLIN, 0};
    char c = 0;
    while (::poll(&wait, 1, 20000) > 0 && ::read(pipe[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    ::close(pipe[0]);
    if (number.empty()) {
        endChild(pid);
        pid_ = -1;
        return;
    }
    display_ = ":" + number;
    // Before the test's threads start, as the application made later needs.
    ::setenv("DISPLAY", display_.c_str(), 1);
    noSessionBusUnlessGiven();
}

XvfbServer::~XvfbServer()
{
    if (pid_ <= 0) {
        return;
    }
    const auto pid = static_cast<pid_t>(pid_);
    ::kill(pid, SIGTERM);
    int status = 0;
    if (!waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(10))) {
        endChild(pid);
    }
}

RunningProgram::RunningProgram(const std::vector<std::string>& arguments, const std::string& input)
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        return;
    }
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = devNull < 0 ? -1 : spawnWith(arguments, {{pipe[0], 0}, {devNull, 1}, {devNull, 2}}, {});
    if (devNull >= 0) {
        ::close(devNull);
    }
    if (pid > 0) {
        pid_ = pid;
        // Written while this end still reads too, so a child that has
        // already gone cannot raise SIGPIPE; small texts fit the pipe.
        std::size_t written = 0;
        while (written < input.size()) {
            const ssize_t n = ::write(pipe[1], input.data() + written, input.size() - written);
            if (n <= 0) {
                break;
            }
            written += static_cast<std::size_t>(n);
        }
    }
    ::close(pipe[0]);
    ::close(pipe[1]);
}

RunningProgram::~RunningProgram()
{
    if (pid_ > 0) {
        endChild(static_cast<pid_t>(pid_));
    }
}

bool RunningProgram::exitedWithin(std::chrono::milliseconds timeout)
{
    if (pid_ <= 0) {
        return false;
    }
    int status = 0;
    const bool exited =
        pumpQtUntil([&] { return ::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG) == pid_; }, timeout);
    if (exited) {
        pid_ = -1;
    }
    return exited;
}

std::optional<std::string> runWhilePumping(const std::vector<std::string>& arguments,
                                           std::chrono::milliseconds timeout)
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    const pid_t pid = spawnWith(arguments, {{pipe[1], 1}}, {});
    ::close(pipe[1]);
    if (pid < 0) {
        ::close(pipe[0]);
        return std::nullopt;
    }
    ::fcntl(pipe[0], F_SETFL, O_NONBLOCK);
    std::string output;
    int status = 0;
    bool ended = false;
    const auto drain = [&] {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(pipe[0], buffer, sizeof buffer)) > 0) {
            output.append(buffer, static_cast<size_t>(got));
        }
    };
    pumpQtUntil(
        [&] {
            drain();
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            return ended;
        },
        timeout);
    drain();
    ::close(pipe[0]);
    if (!ended) {
        endChild(pid);
        return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return output;
}

} // namespace VelmorTest
