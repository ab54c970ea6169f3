/*
 * Shows a modeless window with a busy bar for a running action and holds it, with the time it was
 * shown, in one static. displayProgressWindowForAction() replaces the window and restarts the
 * clock; dismissProgressWindow() compares that clock with kShortestShowing and closes the window
 * at once or through a timer. Closing only hides the controller, which stays in the static until
 * it is replaced or released.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/ServerActionProgressWindowController.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LiveModalRun.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/NodeActionWrapperOSX.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/PlainTextLabel.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr std::chrono::milliseconds kShortestShowing{1000};

// The time sits beside the pointer, not in the window, so timeShown() still answers after the
// window has been released.
struct ProgressWindows {
    std::unique_ptr<ServerActionProgressWindowController> current;
    std::chrono::steady_clock::time_point shown;
};

ProgressWindows& progressWindows()
{
    static ProgressWindows windows;
    return windows;
}

// A widget must go before the application object does: one left for the
// static's own destruction at exit is deleted after QApplication and crashes.
void releaseProgressWindowAtApplicationEnd()
{
    progressWindows().current.reset();
}

} // namespace

ServerActionProgressWindowController::ServerActionProgressWindowController(
    std::shared_ptr<NodeActionWrapperOSX> action)
    : myAction_(std::move(action))
{
    setWindowModality(Qt::NonModal);
    setMinimumWidth(380);
    nodeIcon_ = new QLabel(this);
    nodeIcon_->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(32, 32));
    nodeIcon_->setAlignment(Qt::AlignTop);
    actionDetailsLabel_ = plainTextLabel(this);
    progressBar_ = new QProgressBar(this);
    progressBar_->setTextVisible(false);

    auto* column = new QVBoxLayout;
    column->addWidget(actionDetailsLabel_);
    column->addWidget(progressBar_);
    auto* row = new QHBoxLayout(this);
    row->addWidget(nodeIcon_);
    row->addLayout(column, 1);
    windowDidLoad();
}

ServerActionProgressWindowController::~ServerActionProgressWindowController() = default;

void ServerActionProgressWindowController::windowDidLoad()
{
    if (!myAction_) {
        return;
    }
    setWindowTitle(QString::fromStdString(myAction_->getDialogTitle()));
    actionDetailsLabel_->setText(QString::fromStdString(myAction_->progressDialogueMessage()));
    // An empty range is Qt's running, indeterminate bar.
    progressBar_->setRange(0, 0);
}

void ServerActionProgressWindowController::closeWindow()
{
    // A range that is not empty ends the busy animation before the window is hidden.
    progressBar_->setRange(0, 1);
    close();
}

void ServerActionProgressWindowController::displayProgressWindowForAction(
    const std::shared_ptr<NodeActionWrapperOSX>& action)
{
    ProgressWindows& windows = progressWindows();
    if (windows.current) {
        windows.current->close();
    }
    // The new controller is built first; the assignment then destroys the old one, and with it any
    // delayed close still waiting for it.
    windows.current = std::make_unique<ServerActionProgressWindowController>(action);
    returnActivationWhenFinished(*windows.current);
    qRemovePostRoutine(releaseProgressWindowAtApplicationEnd);
    qAddPostRoutine(releaseProgressWindowAtApplicationEnd);
    windows.current->show();
    // The clock starts once the window is up, so time spent building it does not count towards the
    // shortest showing.
    windows.shown = std::chrono::steady_clock::now();
}

void ServerActionProgressWindowController::dismissProgressWindow()
{
    ProgressWindows& windows = progressWindows();
    if (!windows.current) {
        return;
    }
    // The steady clock is not moved by changes to the system time. Dismissed 300 ms after showing,
    // the window closes 700 ms later; dismissed after 1500 ms, it closes at once.
    const auto elapsed = std::chrono::steady_clock::now() - windows.shown;
    if (elapsed > kShortestShowing) {
        windows.current->closeWindow();
        return;
    }
    // The window of this dismissal: a controller replaced meanwhile is
    // destroyed, which cancels its timer, and the new one stays up.
    QPointer<ServerActionProgressWindowController> shownNow(windows.current.get());
    // Rounded up, as a remainder of 699.2 ms cut to 699 would end the showing early; the precise
    // timer keeps to the millisecond where a coarse one may be off by 5 percent.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(kShortestShowing - elapsed);
    QTimer::singleShot(wait, Qt::PreciseTimer, shownNow.data(), [shownNow] {
        if (shownNow) {
            shownNow->closeWindow();
        }
    });
}

ServerActionProgressWindowController* ServerActionProgressWindowController::current()
{
    return progressWindows().current.get();
}

std::chrono::steady_clock::time_point ServerActionProgressWindowController::timeShown()
{
    return progressWindows().shown;
}

void ServerActionProgressWindowController::releaseCurrent()
{
    progressWindows().current.reset();
}
