/*
 * Builds the menu bar's surroundings and connects its commands to what they act on. A node command
 * is checked twice by the same test: when validateMenuItem decides whether its item is enabled,
 * and again in runNodeCommand just before it runs, because the state may have changed between the
 * two. Both build the action afresh from the main window's current selection through
 * nodeActionFor. The help entries instead read an address from the bundle's settings and hand it
 * to urlOpener.
 */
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

// False for a missing action as well as for one that can't be offered now, so callers needn't test
// for null first.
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

// Needs mainWindowController_ to exist. The bar is made before the selection callback is set and
// before the first validation, which would otherwise find no bar and do nothing.
void QVAppDelegate::makeMenus()
{
    // An opener set before the launch is kept, so a test can stand in for the browser.
    if (!urlOpener) {
        urlOpener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    }
    previewPanelManager = std::make_unique<PreviewPanelManager>();
    // The window controller gets a plain pointer while the delegate keeps ownership; the
    // destructor resets the controller before this manager goes.
    mainWindowController_->setPreviewPanelManager(previewPanelManager.get());
    pwc = std::make_unique<PreferencesWindowController>();
    menuBar_ = std::make_unique<QVMenuBar>(*this);
    mainWindowController_->setMenuBar(menuBar_->bar());
    mainWindowController_->selectionChanged = [this] { validateMenus(); };
    validateMenus();
}

void QVAppDelegate::validateMenus()
{
    // Bus events and logins can call this before the menus are made, or in a test without them; it
    // then has no effect.
    if (menuBar_) {
        menuBar_->validateAll();
    }
}

namespace {

// Gives an empty item when there is no window, which callers treat just like no selection.
Item selectedNodeOf(MainWindowController* window)
{
    return window ? window->getSelectedNode() : Item();
}

// The node command's action for the node; none for another command.
Wrapper::Ptr nodeActionFor(MenuCommand command, const Item& node)
{
    switch (command) {
    case MenuCommand::rename: return Wrapper::createRenameAction(node);
    case MenuCommand::createFolder: return Wrapper::createCreateFolderAction(node);
    // Copy, cut and delete work on lists of nodes, so the single selected node is wrapped in one;
    // the other commands take the node itself.
    case MenuCommand::copy: return Wrapper::createCopyActionForNodes(Wrapper::getSelectedNodeAsArray(node));
    case MenuCommand::cut: return Wrapper::createCutActionForNodes(Wrapper::getSelectedNodeAsArray(node));
    case MenuCommand::deleteItem: return Wrapper::createDeleteAction(Wrapper::getSelectedNodeAsArray(node));
    case MenuCommand::paste: return Wrapper::createPasteAction(node);
    case MenuCommand::preview: return Wrapper::createPreviewAction(node);
    case MenuCommand::openExternally: return Wrapper::createOpenExternallyAction(node);
    default: return nullptr;
    }
}

} // namespace

// Reads the selection anew rather than trusting the state the item was enabled with. No selection,
// or a paste into something other than a folder, ends silently; an action that is no longer ready
// ends with a warning.
void QVAppDelegate::runNodeCommand(MenuCommand command)
{
    const Item node = selectedNodeOf(mainWindowController_.get());
    if (!node) {
        return;
    }
    // What was enabled may no longer be (the clipboard's owner gone, the
    // server offline): such an action would ask to confirm nothing.
    const Wrapper::Ptr action = nodeActionFor(command, node);
    // The same folder rule as in validateMenuItem. The two must agree, or an enabled Paste would
    // do nothing.
    if (command == MenuCommand::paste && !node->isFolder()) {
        return;
    }
    if (!ready(action)) {
        ZYR_WARN(kMenuChannel, "The menu command {0} is not possible for the selection any more", int(command));
        return;
    }
    run(action);
}

void QVAppDelegate::rename()
{
    runNodeCommand(MenuCommand::rename);
}

void QVAppDelegate::createFolder()
{
    runNodeCommand(MenuCommand::createFolder);
}

void QVAppDelegate::copy()
{
    runNodeCommand(MenuCommand::copy);
}

void QVAppDelegate::cut()
{
    runNodeCommand(MenuCommand::cut);
}

void QVAppDelegate::deleteMenuAction()
{
    runNodeCommand(MenuCommand::deleteItem);
}

void QVAppDelegate::paste()
{
    runNodeCommand(MenuCommand::paste);
}

void QVAppDelegate::preview()
{
    runNodeCommand(MenuCommand::preview);
}

void QVAppDelegate::openExternally()
{
    runNodeCommand(MenuCommand::openExternally);
}

void QVAppDelegate::togglePreviewPanel()
{
    if (!previewPanelManager) {
        return;
    }
    previewPanelManager->togglePreviewPanel();
    if (menuBar_) {
        // Watches the panel so that its title can follow when it is shown or hidden by other means
        // than this command. The panel is fetched after the toggle, and may be the one just shown.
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
    // A missing setting and an empty one are treated alike: a warning, and nothing is opened.
    if (!address || address->empty()) {
        ZYR_WARN(kMenuChannel, "No address for the help entry {0}", key);
        return;
    }
    // QUrl lowers the scheme's case, so an address written with HTTPS passes the test below, while
    // one without a scheme has an empty one and is refused.
    const QUrl url(QString::fromStdString(*address));
    // Only a web page goes to the browser.
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) {
        ZYR_WARN(kMenuChannel, "The help entry {0} is no web address", key);
        return;
    }
    // With no opener set nothing happens; the warning is for an opener that reports failure.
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

// Called for an item whenever its state is recomputed, so it must stay cheap and free of side
// effects beyond the toggle's title and the watch on its panel. A command without a case below
// falls through to false and stays disabled.
bool QVAppDelegate::validateMenuItem(QAction& item)
{
    const Item node = selectedNodeOf(mainWindowController_.get());
    switch (QVMenuBar::commandOf(item)) {
    case MenuCommand::quit:
    case MenuCommand::knowledgeBase:
    case MenuCommand::iOSVersion:
    case MenuCommand::androidVersion:
        return true;
    case MenuCommand::paste:
        // Into a document never, whatever the clipboard holds.
        return node && node->isFolder() && ready(nodeActionFor(MenuCommand::paste, node));
    case MenuCommand::openExternally:
    case MenuCommand::preview:
    case MenuCommand::rename:
    case MenuCommand::cut:
    case MenuCommand::createFolder:
    case MenuCommand::copy:
    case MenuCommand::deleteItem:
        // The action is built just to be asked whether it is ready and is then dropped; nothing is
        // executed here.
        return node && ready(nodeActionFor(QVMenuBar::commandOf(item), node));
    case MenuCommand::togglePreviewPanel: {
        PreviewWindow* panel = previewPanelManager ? previewPanelManager->previewPanel() : nullptr;
        if (panel && menuBar_) {
            // Repeated at each validation that finds a panel, so watchVisibilityOf has to put up
            // with being given the same panel again.
            menuBar_->watchVisibilityOf(panel);
        }
        // The title names what a click would do: Close Preview while the panel is visible, Open
        // Preview when it is hidden or there is none. The item itself is enabled either way.
        item.setText(QString::fromLatin1(panel && panel->isVisible() ? kClosePreview : kOpenPreview));
        return true;
    }
    case MenuCommand::preferences:
        // Follows the login events, whose handlers set the flag and then validate the menus again.
        return loggedIn;
    }
    return false;
}
