#pragma once
// MainWindowController: the controller of the program's one main window.
// Making it builds nothing; the window and its child controllers are built
// on the first showWindow() or window(), after the application has loaded
// its configuration. It owns every child controller for its whole life,
// follows the sign-in (the login overlay, attaching the views to the data
// store once per sign-in, the recovery of documents left in editing,
// logout, lock and the close guard) and switches the content area between
// the welcome screen, the column browser and the outline list.
//
// Boxes run through the alert manager's modal run, and every box acts only
// on a pressed button: one that ends otherwise (the program quitting while
// it is open) leaves documents, copies and the session as they were.
//
// Threads: the GUI thread only; the bus delivers its events here on the
// main thread.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/LoginViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/NavigateDelegate.h"
#include "Ostrum/Event.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QMainWindow>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class BrowserViewController;
class UserAction;
class EditingManager;
class ConflictResolverWindowController;
class ITPathbar;
class LeftMenuViewController;
class LibraryManagerWindowController;
class MainSplitView;
class MoreInfoRequiredController;
class IconViewController;
class OutlineViewController;
class PreviewPanelManager;
class PreviewViewController;
class QAction;
class QButtonGroup;
class QLineEdit;
class QMenuBar;
class QPropertyAnimation;
class QScrollArea;
class QToolBar;
class QToolButton;
class QTreeView;
class ReloadOnResizeView;
class SearchHeaderViewController;
class SettingsSheet;
class SyncStatusViewController;
class WelcomeViewController;

namespace Pontrel {
class AlertManagerOSX;
class NodeItem;
class NodeItemPath;
class NodeItemPathViewController;
} // namespace Pontrel

class MainWindowController;

// The window: its close and full-screen changes go to the controller.
class MainWindow : public QMainWindow {
public:
    explicit MainWindow(MainWindowController& controller);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    MainWindowController& controller_;
};

class MainWindowController : public QObject, public NavigateDelegate, public LoginScreenHost {
public:
    using PathPtr = std::shared_ptr<Pontrel::NodeItemPath>;
    using ItemPtr = std::shared_ptr<Pontrel::NodeItem>;

    // The width the preview side keeps at the start.
    static constexpr int kPreviewSideWidth = 290;
    // The search header bar's height while it is shown.
    static constexpr int kSearchHeaderHeight = 32;

    MainWindowController();
    ~MainWindowController() override;

    // The window, built with its views on first use.
    MainWindow* window();
    void showWindow();

    // Not owned: the application's, whose preview window logout closes.
    void setPreviewPanelManager(PreviewPanelManager* manager);
    // The bar goes onto the window when it is built, so setting it builds
    // nothing early.
    void setMenuBar(QMenuBar* bar);

    // Content switching.
    void replacePlaceHolderSubview(QWidget* view);
    void changeViewControllerOrClear(bool clear);
    void viewTypeSelector();

    // The divider put so that the preview side is kPreviewSideWidth wide;
    // a split that narrow or narrower keeps its position.
    void placeInitialDivider();
    // The overlay over the whole window, the login screen filling it.
    void layOutLoginOverlay();

    // Full screen: the toolbar is shown exactly when the left menu pane is.
    void windowWillEnterFullScreen();
    void windowDidEnterFullScreen();
    void windowDidExitFullScreen();

    // Queries.
    ItemPtr rightViewRoot() const;
    ItemPtr currentSelectedNode() const;
    ItemPtr getSelectedNode() const { return currentSelectedNode(); }
    std::vector<ItemPtr> currentSelectedNodes() const;
    std::vector<ItemPtr> getSelectedNodes() const { return currentSelectedNodes(); }
    bool isAtLoggedInState() const;
    bool isShowingHomeScreen() const;
    std::shared_ptr<Pontrel::AlertManagerOSX> alertManager() const;

    // Navigation and search.
    void nodeSelected(const PathPtr& path) override;
    void updateMainControls(const PathPtr& path);
    void goBack();
    void goForward();
    // The back/forward control's segment: 0 back, 1 forward.
    void fwdBack(int segment);
    // The path bar's clicked element (-1: none).
    void pathButtonClicked(int component);
    void updatePathBarWithPath(const PathPtr& path);
    void onNavigatePath(const EventPtr& event);
    void updateSearchHeaderWithPath(const PathPtr& path) override;
    void setSearchBarVisible(bool visible, bool animated);
    void exitSearch() override;
    void searchSelected();
    ItemPtr determineSearchContext(const PathPtr& path);
    void onNodeDeleted(const EventPtr& event);

    // Sign-in, recovery, logout and lock.
    void onDatastoreAvailable(const EventPtr& event);
    void showLoginScreenAnimated(bool animated);
    void hideLoginScreenAnimated(bool animated) override;
    // New animations of the login screen's position, not started.
    QPropertyAnimation* slideDownAnimation();
    QPropertyAnimation* slideUpAnimation();
    void onAttemptLogin(const EventPtr& event);
    void onLoginSuccess(const EventPtr& event);
    void onLoginFailure(const EventPtr& event);
    void onLogout(const EventPtr& event);
    void lockTheApp();
    // False keeps the window open.
    bool windowShouldClose();

    // Action progress, upload failures and the auxiliary windows.
    void onUploadFailed(const EventPtr& event);
    void onUserActionStarted(const EventPtr& event);
    void onUserActionFinished(const EventPtr& event);
    void onCreateNewLibrary(const EventPtr& event);
    void showLibraryManager();
    void manageSettings();
    void sheetDidEnd(int returnCode);
    void editWorkspacesClicked();
    void addWorkspaceClicked();
    void manageSearchesClicked();

    // Menus: called after every change of the selected node (the end of
    // the current path); the menus recompute their states there.
    std::function<void()> selectionChanged;
    void notifySelectionChanged();

    // The inline preview pane and the preview panel's control.
    void previewItem(const ItemPtr& item);
    bool acceptsPreviewPanelControl() const { return true; }
    void beginPreviewPanelControl();
    void endPreviewPanelControl();
    void actuatePreview();

    // Fields.
    ITPathbar* pathBar = nullptr;
    bool isPreviewController = false;
    ItemPtr shownPreviewItem;
    // Not connected on this platform.
    QPointer<QTreeView> myOutlineView;
    // One of the two content controllers, or none.
    Pontrel::NodeItemPathViewController* currentViewController = nullptr;
    std::unique_ptr<OutlineViewController> outlineViewController;
    // Made with the other content views; never shown.
    std::unique_ptr<IconViewController> iconViewController;
    std::unique_ptr<BrowserViewController> browseViewController;
    std::unique_ptr<LeftMenuViewController> leftMenuViewController;
    std::unique_ptr<LoginViewController> loginViewController;
    std::unique_ptr<WelcomeViewController> welcomeViewController;
    std::shared_ptr<PreviewViewController> sharedPreviewController;
    std::unique_ptr<SyncStatusViewController> syncStatusViewController;
    std::unique_ptr<SearchHeaderViewController> searchHeaderViewController;
    std::vector<PathPtr> previousPaths;
    std::vector<PathPtr> forwardPaths;
    std::atomic<bool> dataStoreInitialised{false};
    bool shouldShowPreview = true;
    bool showingConflict = false;
    QPointer<QWidget> leftMenuView;
    QPointer<QWidget> centrePane;
    QPointer<QToolBar> toolBar;
    QPointer<QLineEdit> searchField;
    // Back (0) and forward (1), two momentary buttons.
    QPointer<QButtonGroup> forwardBackSegment;
    // Exclusive: 0 column browser, 1 outline list.
    QPointer<QButtonGroup> viewTypeSegment;
    QPointer<QWidget> searchHeaderView;
    QPointer<MainSplitView> splitView;
    QPointer<QScrollArea> previewScrollView;
    QPointer<QWidget> loginView;
    QPointer<QWidget> footerView;
    QPointer<QToolButton> lockButton;
    QPointer<ReloadOnResizeView> previewHolder;
    QPointer<QWidget> placeHolderView;
    std::shared_ptr<LibraryManagerWindowController> libraryManager;
    std::unique_ptr<SettingsSheet> settingsManager;
    std::shared_ptr<ConflictResolverWindowController> conflictResolver;
    std::shared_ptr<MoreInfoRequiredController> moreInfoRequiredController;

private:
    class Target;

    void buildWindow();
    void awakeFromNib();
    void setMinimumSizesFromContent();
    void subscribe();
    void setSignedInPartsVisible(bool visible);
    void recoverDocuments();
    void stopLoginAnimation();
    // The box's answer: 1000 for the first button, 1001 for the second,
    // anything else when it ended without one.
    std::int64_t showBox(const std::string& titleKey, const QString& text, const std::vector<std::string>& buttons);
    // With a data store available; 0 without one.
    int documentsBeingEdited(boost::shared_ptr<EditingManager>* manager) const;
    std::int64_t askAboutEditedDocuments(int count);

    // The destructor ends the child controllers, which own the views it
    // shows, before it.
    std::unique_ptr<MainWindow> window_;
    QPointer<PreviewPanelManager> previewPanelManager_;
    QPointer<QMenuBar> menuBar_;
    boost::shared_ptr<Target> owningTarget_;
    boost::shared_ptr<Target> weakTarget_;
    QPointer<QAction> lockAction_;
    QPointer<QPropertyAnimation> loginAnimation_;
    bool searchBarVisible_ = false;
    // A user action's reports are each their own task on the worker pool,
    // so a quick action's end can arrive before its start: the runs whose
    // start has been shown, and those whose end came first.
    std::vector<boost::weak_ptr<UserAction>> actionsStarted_;
    std::vector<boost::weak_ptr<UserAction>> actionsEndedFirst_;
};
