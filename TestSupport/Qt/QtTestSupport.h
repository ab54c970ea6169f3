#pragma once
// Qt helpers for tests. The process has at most one QApplication, on the
// offscreen platform, made on first use by these helpers with the Qt driver
// of the main loop installed; a test that never calls them runs headless
// (no QApplication, the main loop turned by the common helpers). The Qt
// test main ends the application after the tests.
//
// Threads: the main thread (the GUI thread) only.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAbstractItemModel;
class QApplication;
class QModelIndex;
class QImage;
class QMessageBox;
class QWidget;

namespace VelmorTest {

// The offscreen application, made (with the driver installed) on first use.
QApplication& qtApplication();
// The same on another platform plugin ("xcb" under an Xvfb server); the
// first call of either decides the platform for the process.
QApplication& qtApplicationOn(const char* platform);
bool qtApplicationExists();
// Uninstalls the driver and destroys the application; the test main's end.
void endQtApplication();

// Turns Qt's event loop, and through the driver the main loop, until the
// condition holds or the time-out passes; returns whether it held.
bool pumpQtUntil(const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Turns the loop until the shown window is exposed on its screen (a real X
// server maps it some turns after show()); returns whether it was.
bool pumpQtUntilExposed(QWidget& window);
// The row below the parent whose first column reads the title, once the
// model lists it (asked to fetch more while it can when `fetch` is set); an
// invalid index, with a test failure naming the title, after the time-out.
QModelIndex waitForRowTitled(QAbstractItemModel& model, const QModelIndex& parent, const std::string& title,
                             bool fetch, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Calls opened once a modal message box is the active modal window. Returns
// at once: a Qt timer watches for the box, so this works from inside the
// box's own event loop; the watch ends when it has seen the box.
void whenModalBoxOpens(std::function<void(QMessageBox&)> opened);

// Clicks the button at the position (0 for the first the box holds; in the
// order added, for buttons of one role) of the next modal message box, once
// inspect (optional) has looked at it.
void answerModalBox(int position, std::function<void(QMessageBox&)> inspect = {});
// The click itself, for a box at hand.
void clickBoxButton(QMessageBox& box, int position);

// Saves the picture as <build>/test-screenshots/<name>.png (the build tree
// from VELMOR_BINARY_DIR, else the working folder) for a person to look at;
// returns the file's path, empty when it could not be written.
std::string saveTestPng(const QImage& picture, const std::string& name);
// The widget as shown on screen, saved the same way.
std::string grabTestPng(QWidget& widget, const std::string& name);

// A private X server (Xvfb) for a test that needs a real display: started
// with -displayfd, DISPLAY set for the process while it runs, ended by its
// own process id (SIGTERM, then SIGKILL when it has not gone in 10 s).
// It also ends when its last client leaves, so a test keeps a connection
// (its xcb application) open from the start until it is done with it.
// Tests that use it carry "OnX11" in their suite's name (or are the
// "Journey" suite): CTest labels them
// "xvfb".
class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool running() const { return pid_ > 0 && !display_.empty(); }
    const std::string& display() const { return display_; }

private:
    long pid_ = -1;
    std::string display_;
};

// A fixture's private X server, held by its first base: the display
// outlives the fixture's views and whatever its teardown still runs on the
// main loop, and the xcb application is ended before the server is (Qt
// ends a process whose display went away while it turns its loop).
struct XvfbFirst {
    ~XvfbFirst() { endQtApplication(); }
    XvfbServer xvfb;
};

// A program (argument vector, PATH searched) started now and left running
// while the test turns Qt's event loop, its standard input the given text,
// its output dropped (it never holds the test runner's pipes). Ended by its
// own process id (SIGKILL) when it has not exited by the object's end.
class RunningProgram {
public:
    explicit RunningProgram(const std::vector<std::string>& arguments, const std::string& input = {});
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool started() const { return pid_ > 0; }
    // Turns Qt's event loop until the program has exited or the time-out
    // passes; whether it exited (and was reaped).
    bool exitedWithin(std::chrono::milliseconds timeout);

private:
    long pid_ = -1;
};

// Runs the program (argument vector, PATH searched) to its end while Qt's
// event loop turns, so it can talk to this process's windows or clipboard;
// gives what it wrote on its standard output, or nothing on a failure or
// after the time-out (the child then killed by its process id).
std::optional<std::string> runWhilePumping(const std::vector<std::string>& arguments,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(20));

} // namespace VelmorTest
