#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/MainWindowController.h"

// The preview pane comes with its content.

void MainWindowController::previewItem(const ItemPtr&) {}

void MainWindowController::beginPreviewPanelControl()
{
    isPreviewController = true;
    actuatePreview();
}

void MainWindowController::endPreviewPanelControl()
{
    isPreviewController = false;
}

void MainWindowController::actuatePreview() {}
