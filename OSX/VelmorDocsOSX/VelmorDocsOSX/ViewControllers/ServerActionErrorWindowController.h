#pragma once
// ServerActionErrorWindowController: the application-modal window that
// tells why a user action failed. One is current at a time; showing another
// first ends the running one's modal run (its exec() returns once the newer
// window's run, nested inside it, has ended). The run is a live modal run:
// main-loop tasks, and so further user-action events, go on inside it.
//
// Threads: the GUI thread only.

#include <QtWidgets/QDialog>

#include <memory>

class NodeActionWrapperOSX;
class QLabel;
class QPushButton;

class ServerActionErrorWindowController : public QDialog {
public:
    explicit ServerActionErrorWindowController(std::shared_ptr<NodeActionWrapperOSX> action);
    ~ServerActionErrorWindowController() override;

    // Runs the window modally for the action; returns once it is dismissed.
    static void displayErrorWindowForAction(const std::shared_ptr<NodeActionWrapperOSX>& action);
    // Ends the current window's modal run and closes it.
    static void dismissErrorWindow();
    // The current controller (kept after its window closed until the next
    // show).
    static ServerActionErrorWindowController* current();
    // Destroys the current controller unless its run is still on the stack;
    // before the application goes.
    static void releaseCurrent();

    QLabel* errorText() const { return errorText_; }
    QPushButton* okButton() const { return okButton_; }

private:
    void windowDidLoad();

    const std::shared_ptr<NodeActionWrapperOSX> serverAction_;
    QLabel* errorText_ = nullptr;
    QPushButton* okButton_ = nullptr;
};
