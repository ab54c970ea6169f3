#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/MainWindowController.h"

// Action progress, upload failures and the auxiliary windows come with
// their windows.

void MainWindowController::onUploadFailed(const EventPtr&) {}

void MainWindowController::onUserActionStarted(const EventPtr&) {}

void MainWindowController::onUserActionFinished(const EventPtr&) {}

void MainWindowController::manageSettings() {}

void MainWindowController::sheetDidEnd(int)
{
    showingConflict = false;
}

void MainWindowController::editWorkspacesClicked() {}

void MainWindowController::addWorkspaceClicked() {}

void MainWindowController::manageSearchesClicked() {}
