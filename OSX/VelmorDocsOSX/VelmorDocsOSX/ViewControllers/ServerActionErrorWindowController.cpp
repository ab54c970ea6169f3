/*
 * Builds an error dialog from a failed action and runs it modally, with one static shared pointer
 * naming the current window. displayErrorWindowForAction() ends the run of the window held there,
 * puts the new one in its place and blocks in execLiveModal() until OK or the close control ends
 * that run. The pointer keeps its window after the run, so a closed window lives on until the next
 * show, releaseCurrent() or the application's end.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/ServerActionErrorWindowController.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LiveModalRun.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LocalizationUtil.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/NodeActionWrapperOSX.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/PlainTextLabel.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

namespace {

// Shared: a replaced controller whose run is still on the stack is kept by
// that run until it returns.
std::shared_ptr<ServerActionErrorWindowController>& currentErrorWindow()
{
    static std::shared_ptr<ServerActionErrorWindowController> current;
    return current;
}

// Deleted while the application object still exists, not by the static's
// destruction at exit.
void releaseErrorWindowAtApplicationEnd()
{
    currentErrorWindow().reset();
}

} // namespace

ServerActionErrorWindowController::ServerActionErrorWindowController(std::shared_ptr<NodeActionWrapperOSX> action)
    : serverAction_(std::move(action))
{
    setWindowModality(Qt::ApplicationModal);
    setMinimumWidth(420);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);
    errorText_ = plainTextLabel(this);
    errorText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* buttons = new QDialogButtonBox(this);
    okButton_ = buttons->addButton(QStringLiteral("ios.ok"), QDialogButtonBox::AcceptRole);
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, [] { dismissErrorWindow(); });

    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addWidget(errorText_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // The action's title and message are set after this, in windowDidLoad(), so they are not part
    // of what is localized.
    LocalizationUtil::localizeView(this);
    windowDidLoad();
}

ServerActionErrorWindowController::~ServerActionErrorWindowController() = default;

void ServerActionErrorWindowController::windowDidLoad()
{
    if (!serverAction_) {
        return;
    }
    // An action titled Delete gives the window title "Delete Error". Without an action both title
    // and text stay empty.
    setWindowTitle(QString::fromStdString(serverAction_->getDialogTitle() + " Error"));
    errorText_->setText(QString::fromStdString(serverAction_->errorMessage()));
}

void ServerActionErrorWindowController::displayErrorWindowForAction(
    const std::shared_ptr<NodeActionWrapperOSX>& action)
{
    if (currentErrorWindow()) {
        dismissErrorWindow();
    }
    // The local pointer holds the window for the whole run: another error shown from inside it
    // replaces the static's pointer, and the reference given to execLiveModal() must outlive that.
    const auto window = std::make_shared<ServerActionErrorWindowController>(action);
    currentErrorWindow() = window;
    // Removing before adding keeps a single registration however many windows are shown.
    qRemovePostRoutine(releaseErrorWindowAtApplicationEnd);
    qAddPostRoutine(releaseErrorWindowAtApplicationEnd);
    // The close control ends the run as OK does (QDialog rejects).
    execLiveModal(*window);
}

void ServerActionErrorWindowController::dismissErrorWindow()
{
    if (const auto& window = currentErrorWindow()) {
        window->done(QDialog::Accepted);
    }
}

ServerActionErrorWindowController* ServerActionErrorWindowController::current()
{
    return currentErrorWindow().get();
}

void ServerActionErrorWindowController::releaseCurrent()
{
    currentErrorWindow().reset();
}
