/*
 * Shows one item in the inline preview pane and lends that same pane to the separate preview
 * window. previewItem replaces the pane and gives the panel manager a control object, through
 * which the preview window calls back into the main window controller. The begin and end calls
 * switch isPreviewController; while it is set, a newly made pane is also handed to the preview
 * window.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/MainWindowController.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/PreviewPanelManager.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/PreviewViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/PreviewWindow.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/ReloadOnResizeView.h"

#include "Pontrel/ModelExtensions/NodeItem.h"

#include <QtWidgets/QScrollArea>

namespace {

// The preview window's controller while the main window lives: the window
// asks it when it shows and tells it when it hides.
class MainWindowPreviewControl : public PreviewWindowController {
public:
    explicit MainWindowPreviewControl(MainWindowController* owner) : owner_(owner) {}

    bool acceptsPreviewPanelControl(PreviewWindow&) override { return owner_ && owner_->acceptsPreviewPanelControl(); }
    void beginPreviewPanelControl(PreviewWindow&) override
    {
        if (owner_) {
            owner_->beginPreviewPanelControl();
        }
    }
    void endPreviewPanelControl(PreviewWindow&) override
    {
        if (owner_) {
            owner_->endPreviewPanelControl();
        }
    }
    bool controlledBy(const MainWindowController* owner) const { return owner_ == owner; }

private:
    // Becomes null when the main window controller is destroyed; control is then refused and the
    // two notifications do nothing.
    QPointer<MainWindowController> owner_;
};

} // namespace

void MainWindowController::previewItem(const ItemPtr& item)
{
    // The item already shown keeps its pane. A null item never stops here, so it clears the pane.
    if (item && item == shownPreviewItem) {
        return;
    }
    if (sharedPreviewController) {
        sharedPreviewController->cleanup();
    }
    if (previewScrollView) {
        // The old pane's view belongs to the pane: only taken out.
        if (QWidget* old = previewScrollView->takeWidget()) {
            old->setParent(nullptr);
        }
    }
    // Forgotten before the test below, so an item without a preview leaves nothing recorded as
    // shown.
    shownPreviewItem.reset();
    if (!item || !item->shouldShowPreview()) {
        return;
    }
    shownPreviewItem = item;
    if (previewPanelManager_) {
        const auto* control = dynamic_cast<const MainWindowPreviewControl*>(previewPanelManager_->controller().get());
        // A control made for this controller is kept; one of another owner, or none, is replaced.
        if (!control || !control->controlledBy(this)) {
            previewPanelManager_->setController(std::make_shared<MainWindowPreviewControl>(this));
        }
    }
    auto pane = std::make_shared<PreviewViewController>(item, previewPanelManager_.data());
    if (previewHolder) {
        previewHolder->setDelegate(pane);
    }
    sharedPreviewController = pane;
    QWidget* view = pane->view();
    if (previewScrollView) {
        previewScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        previewScrollView->setWidget(view);
    }
    // Without a holder the size passed is QSize(), which is invalid (-1 by -1), not zero.
    pane->setParentFrameSize(previewHolder ? previewHolder->size() : QSize());
    pane->reload();
    if (isPreviewController) {
        actuatePreview();
    }
}

void MainWindowController::beginPreviewPanelControl()
{
    isPreviewController = true;
    actuatePreview();
}

void MainWindowController::endPreviewPanelControl()
{
    isPreviewController = false;
}

void MainWindowController::actuatePreview()
{
    PreviewWindow* window = previewPanelManager_ ? previewPanelManager_->previewPanel() : nullptr;
    if (!window) {
        return;
    }
    window->setDelegate(sharedPreviewController);
    window->setDataSource(sharedPreviewController);
}
