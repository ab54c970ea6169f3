#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/MainWindowController.h"

// The library manager comes with its window.

void MainWindowController::onCreateNewLibrary(const EventPtr&) {}

void MainWindowController::showLibraryManager() {}
