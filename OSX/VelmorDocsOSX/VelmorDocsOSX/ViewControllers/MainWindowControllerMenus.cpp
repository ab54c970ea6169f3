#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/MainWindowController.h"

// The menus follow the selection through the hook their owner sets.

void MainWindowController::notifySelectionChanged()
{
    if (selectionChanged) {
        selectionChanged();
    }
}
