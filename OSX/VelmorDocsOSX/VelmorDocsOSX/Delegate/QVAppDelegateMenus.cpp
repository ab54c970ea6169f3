#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Delegate/QVAppDelegate.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Delegate/QVMenuBar.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/NodeActionWrapperOSX.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/MainWindowController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/PreferencesWindowController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/PreviewPanelManager.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/PreviewWindow.h"

#include "Halvik/Platform/BundleInfo.h"
#include "Ostrum/Debug/Debug.h"
#include "Pontrel/ModelExtensions/NodeItem.h"

#include <QtCore/QUrl>
#include <QtGui/QAction>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenuBar>

namespace {

using Wrapper = NodeActionWrapperOSX;
using Item = Wrapper::ItemPtr;

constexpr const char* kMenuChannel = "QVAppDelegate";

// The help entries' settings.
constexpr const char* kKnowledgeBaseKey = "KnowledgeBaseURL";
constexpr const char* kIOSStoreKey = "IOSAppStoreURL";
constexpr const char* kAndroidStoreKey = "AndroidAppStoreURL";

// The preview toggle's two titles, fixed texts rather than keys.
const char* const kOpenPreview = "Open Preview";
const char* const kClosePreview = "Close Preview";

bool ready(const Wrapper::Ptr& action)
{
    return action && action->isReadyToOffer();
}

void run(const Wrapper::Ptr& action)
{
    if (action) {
        action->execute();
    }
}

} // namespace

void QVAppDelegate::makeMenus()
{
    if (!urlOpener) {
        urlOpener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    }
    previewPanelManager = std::make_unique<PreviewPanelManager>();
    mainWindowController_->setPreviewPanelManager(previewPanelManager.get());
    pwc = std::make_unique<PreferencesWindowController>();
    menuBar_ = std::make_unique<QVMenuBar>(*this);
    mainWindowController_->window()->setMenuBar(menuBar_->bar());
    mainWindowController_->selectionChanged = [this] { validateMenus(); };
    validateMenus();
}

void QVAppDelegate::validateMenus()
{
    if (menuBar_) {
        menuBar_->validateAll();
    }
}

namespace {

Item selectedNodeOf(MainWindowController* window)
{
    return window ? window->getSelectedNode() : Item();
}

} // namespace

void QVAppDelegate::rename()
{
    if (const Item node = selectedNodeOf(mainWindowController_.get())) {
        run(Wrapper::createRenameAction(node));
    }
}

void QVAppDelegate::createFolder()
{
    if (const Item node = selectedNodeOf(mainWindowController_.get())) {
        run(Wrapper::createCreateFolderAction(node));
    }
}

void QVAppDelegate::copy()
{
    if (const Item node = selectedNodeOf(mainWindowController_.get())) {
        run(Wrapper::createCopyActionForNodes(Wrapper::getSelectedNodeAsArray(node)));
    }
}

void QVAppDelegate::cut()
{
    if (const Item node = selectedNodeOf(mainWindowController_.get())) {
        run(Wrapper::createCutActionForNodes(Wrapper::getSelectedNodeAsArray(node)));
    }
}

void QVAppDelegate::deleteMenuAction()
{
    if (const Item node = selectedNodeOf(mainWindowController_.get())) {
        run(Wrapper::createDeleteAction(Wrapper::getSelectedNodeAsArray(node)));
    }
}

void QVAppDelegate::paste()
{
    if (const Item node = selectedNodeOf(mainWindowController_.get())) {
        run(Wrapper::createPasteAction(node));
    }
}

void QVAppDelegate::preview()
{
    if (const Item node = selectedNodeOf(mainWindowController_.get())) {
        run(Wrapper::createPreviewAction(node));
    }
}

void QVAppDelegate::openExternally()
{
    if (const Item node = selectedNodeOf(mainWindowController_.get())) {
        run(Wrapper::createOpenExternallyAction(node));
    }
}

void QVAppDelegate::togglePreviewPanel()
{
    if (!previewPanelManager) {
        return;
    }
    previewPanelManager->togglePreviewPanel();
    if (menuBar_) {
        menuBar_->watchVisibilityOf(previewPanelManager->previewPanel());
    }
    validateMenus();
}

void QVAppDelegate::preferencesMenuItemSelected()
{
    if (pwc) {
        pwc->showWindow();
        pwc->window()->raise();
        pwc->window()->activateWindow();
    }
}

void QVAppDelegate::openHelpAddress(const char* key)
{
    const std::optional<std::string> address = Halvik::BundleInfo::main().string(key);
    if (!address || address->empty()) {
        ZYR_WARN(kMenuChannel, "No address for the help entry {0}", key);
        return;
    }
    const QUrl url(QString::fromStdString(*address));
    // Only a web page goes to the browser.
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) {
        ZYR_WARN(kMenuChannel, "The help entry {0} is no web address", key);
        return;
    }
    if (urlOpener && !urlOpener(url)) {
        ZYR_WARN(kMenuChannel, "The help entry {0} could not be opened", key);
    }
}

void QVAppDelegate::kbMenuItemSelected()
{
    openHelpAddress(kKnowledgeBaseKey);
}

void QVAppDelegate::iOSVersionMenuItemSelected()
{
    openHelpAddress(kIOSStoreKey);
}

void QVAppDelegate::androidVersionMenuItemSelected()
{
    openHelpAddress(kAndroidStoreKey);
}

bool QVAppDelegate::validateMenuItem(QAction& item)
{
    const Item node = selectedNodeOf(mainWindowController_.get());
    switch (QVMenuBar::commandOf(item)) {
    case MenuCommand::knowledgeBase:
    case MenuCommand::iOSVersion:
    case MenuCommand::androidVersion:
        return true;
    case MenuCommand::openExternally:
        return node && ready(Wrapper::createOpenExternallyAction(node));
    case MenuCommand::preview:
        return node && ready(Wrapper::createPreviewAction(node));
    case MenuCommand::rename:
        return node && ready(Wrapper::createRenameAction(node));
    case MenuCommand::cut:
        return node && ready(Wrapper::createCutActionForNodes(Wrapper::getSelectedNodeAsArray(node)));
    case MenuCommand::createFolder:
        return node && ready(Wrapper::createCreateFolderAction(node));
    case MenuCommand::copy:
        return node && ready(Wrapper::createCopyActionForNodes(Wrapper::getSelectedNodeAsArray(node)));
    case MenuCommand::paste:
        // Into a document never, whatever the clipboard holds.
        return node && node->isFolder() && ready(Wrapper::createPasteAction(node));
    case MenuCommand::deleteItem:
        return node && ready(Wrapper::createDeleteAction(Wrapper::getSelectedNodeAsArray(node)));
    case MenuCommand::togglePreviewPanel: {
        PreviewWindow* panel = previewPanelManager ? previewPanelManager->previewPanel() : nullptr;
        if (panel && menuBar_) {
            menuBar_->watchVisibilityOf(panel);
        }
        item.setText(QString::fromLatin1(panel && panel->isVisible() ? kClosePreview : kOpenPreview));
        return true;
    }
    case MenuCommand::preferences:
        return loggedIn;
    }
    return false;
}
