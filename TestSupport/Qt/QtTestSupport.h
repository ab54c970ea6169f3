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
#include <string>

class QApplication;
class QImage;
class QMessageBox;
class QWidget;

namespace VelmorTest {

// The offscreen application, made (with the driver installed) on first use.
QApplication& qtApplication();
bool qtApplicationExists();
// Uninstalls the driver and destroys the application; the test main's end.
void endQtApplication();

// Turns Qt's event loop, and through the driver the main loop, until the
// condition holds or the time-out passes; returns whether it held.
bool pumpQtUntil(const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));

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

} // namespace VelmorTest
