#pragma once
// ServerActionProgressWindowController: the window shown while a user
// action's server request runs. At most one is current for the process; a
// new one closes the current window and takes its place. Dismissal keeps a
// window up until at least one second after it was shown, through a Qt
// timer, so the close also happens while a modal window turns the event
// loop; the delayed close acts only on the window it was asked for, never
// on one that replaced it.
//
// Threads: the GUI thread only.

#include <QtWidgets/QDialog>

#include <chrono>
#include <memory>

class NodeActionWrapperOSX;
class QLabel;
class QProgressBar;

class ServerActionProgressWindowController : public QDialog {
public:
    explicit ServerActionProgressWindowController(std::shared_ptr<NodeActionWrapperOSX> action);
    ~ServerActionProgressWindowController() override;

    // Shows a new current window for the action (not modal).
    static void displayProgressWindowForAction(const std::shared_ptr<NodeActionWrapperOSX>& action);
    // Closes the current window, not earlier than one second after it was
    // shown; nothing without one.
    static void dismissProgressWindow();

    // The current controller (kept after its window closed until the next
    // show) and when its window was shown.
    static ServerActionProgressWindowController* current();
    static std::chrono::steady_clock::time_point timeShown();
    // Destroys the current controller; before the application goes.
    static void releaseCurrent();

    QLabel* actionDetailsLabel() const { return actionDetailsLabel_; }
    QProgressBar* progressBar() const { return progressBar_; }
    const std::shared_ptr<NodeActionWrapperOSX>& action() const { return myAction_; }

private:
    void windowDidLoad();
    void closeWindow();

    const std::shared_ptr<NodeActionWrapperOSX> myAction_;
    QLabel* actionDetailsLabel_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QLabel* nodeIcon_ = nullptr;
};
