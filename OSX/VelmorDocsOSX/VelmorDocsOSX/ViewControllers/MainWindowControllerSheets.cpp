#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/MainWindowController.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/NodeActionWrapperOSX.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/ConflictResolverWindowController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/MoreInfoRequiredController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/ServerActionErrorWindowController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/ServerActionProgressWindowController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/SettingsSheet.h"

#include "Halvik/Util/SystemLog.h"
#include "Keldar/Data/UserAction.h"
#include "Keldar/Server/Protocol/CreateOrUpdateFileResponse.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/Workflow/UserActionEvents.h"
#include "Ostrum/Debug/Debug.h"

namespace {

constexpr const char* kSheetsChannel = "MainWindowController";

boost::shared_ptr<UserAction> actionOf(const EventPtr& event)
{
    const auto about = boost::dynamic_pointer_cast<UserActionEvents::UserActionEvent>(event);
    return about ? about->getAction() : nullptr;
}

NodeActionWrapperOSX::Ptr modelOf(const boost::shared_ptr<UserAction>& action)
{
    return action ? NodeActionWrapperOSX::modelWithUserAction(action) : nullptr;
}

// Takes one entry of the action out of the list, and the entries of actions
// gone; false when the action has none.
bool takeAction(std::vector<boost::weak_ptr<UserAction>>& actions, const boost::shared_ptr<UserAction>& action)
{
    bool found = false;
    for (auto entry = actions.begin(); entry != actions.end();) {
        const auto held = entry->lock();
        const bool taken = held && !found && held == action;
        found = found || taken;
        if (!held || taken) {
            entry = actions.erase(entry);
        } else {
            ++entry;
        }
    }
    return found;
}

// Window-modal and not waited for: the sheet's end reaches sheetDidEnd.
void beginSheet(QDialog& sheet, MainWindowController& controller)
{
    QObject::connect(&sheet, &QDialog::finished, &controller,
                     [&controller](int returnCode) { controller.sheetDidEnd(returnCode); });
    sheet.setWindowModality(Qt::WindowModal);
    sheet.open();
}

} // namespace

void MainWindowController::onUserActionStarted(const EventPtr& event)
{
    const auto action = actionOf(event);
    const auto model = modelOf(action);
    if (!model) {
        return;
    }
    // This run has ended already: its progress would stay up for good.
    if (takeAction(actionsEndedFirst_, action)) {
        return;
    }
    actionsStarted_.push_back(action);
    ServerActionProgressWindowController::displayProgressWindowForAction(model);
}

void MainWindowController::onUserActionFinished(const EventPtr& event)
{
    const auto action = actionOf(event);
    const auto model = modelOf(action);
    if (!model) {
        return;
    }
    if (takeAction(actionsStarted_, action)) {
        ServerActionProgressWindowController::dismissProgressWindow();
    } else {
        // The window shown, if any, is another action's.
        actionsEndedFirst_.push_back(action);
    }
    if (model->hasSucceeded()) {
        // The place shown again, with the new name in the path bar and views.
        if (model->getUserAction()->name() == "Rename") {
            goBack();
            goForward();
        }
        return;
    }
    ServerActionErrorWindowController::displayErrorWindowForAction(model);
}

void MainWindowController::onUploadFailed(const EventPtr& event)
{
    const auto failed = boost::dynamic_pointer_cast<AppEvents::UploadFailed>(event);
    if (!failed) {
        return;
    }
    const boost::shared_ptr<CreateOrUpdateFileResponse> response = failed->getResponse();
    if (response && response->isRequestForInfo()) {
        // Asked also while a conflict sheet shows; the flag stays as it is.
        moreInfoRequiredController = MoreInfoRequiredController::make(failed, response, window());
        if (moreInfoRequiredController) {
            beginSheet(*moreInfoRequiredController, *this);
        } else {
            ZYR_ERROR(kSheetsChannel, "{0}", "The required-information sheet could not be made");
        }
        return;
    }
    // One conflict sheet at a time; later conflicts are dropped.
    if (showingConflict) {
        return;
    }
    conflictResolver = ConflictResolverWindowController::make(failed, window());
    if (!conflictResolver) {
        // No sheet begun: the flag stays clear, so the next conflict gets one.
        ZYR_ERROR(kSheetsChannel, "{0}", "The conflict sheet could not be made");
        return;
    }
    beginSheet(*conflictResolver, *this);
    showingConflict = true;
}

void MainWindowController::manageSettings()
{
    if (!settingsManager) {
        settingsManager = std::make_unique<SettingsSheet>(window());
        QObject::connect(settingsManager.get(), &QDialog::finished, this,
                         [this](int returnCode) { sheetDidEnd(returnCode); });
    }
    settingsManager->setWindowModality(Qt::WindowModal);
    settingsManager->open();
}

void MainWindowController::sheetDidEnd(int)
{
    showingConflict = false;
}

void MainWindowController::editWorkspacesClicked()
{
    Halvik::SystemLog::write("Edit Workspaces Requested...");
}

void MainWindowController::addWorkspaceClicked()
{
    Halvik::SystemLog::write("Add Workspace Requested...");
}

void MainWindowController::manageSearchesClicked()
{
    Halvik::SystemLog::write("Manage Searches Requested...");
}
