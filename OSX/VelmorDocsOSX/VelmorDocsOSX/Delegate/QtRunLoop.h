#pragma once
// The windowed program's run loop, handed to ApplicationOSX by main when a
// display is there. Kept free of Qt so that main needs none of its headers.

class ApplicationOSX;

namespace VelmorUi {

// Whether a window can be shown: DISPLAY or WAYLAND_DISPLAY set, or a Qt
// platform named by QT_QPA_PLATFORM.
bool displayAvailable();

// Makes the QApplication (numbers then formatted in the "C" locale), hands
// the arguments to an earlier instance over the same configuration folder
// and returns when there is one, else starts the delegate and runs Qt's
// event loop until the program quits. Main thread.
void runQtLoop(ApplicationOSX& app, int argc, char** argv);

} // namespace VelmorUi
