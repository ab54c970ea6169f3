#pragma once
// QVAppDelegate: the windowed program's application delegate. It makes the
// main window's controller once the application is initialised, starts the
// core, opens the links and files it was given, installs the desktop's trust
// prompt, asks the user for what a user action needs before it runs (a new
// name or a confirmation), follows the application's active state for
// location tracking,
// checks for updates once shortly after launch, and holds a quit back while
// a sync runs (the quit then follows the sync's end). Its entry points never
// let an exception out into Qt's loop: each is logged on "QVAppDelegate".
//
// Threads: the GUI (main) thread only.

#include <QtCore/QObject>

#include <boost/shared_ptr.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class ApplicationOSX;
class Event;
class GetNewNameWindowController;
class MainWindowController;
class PreferencesWindowController;
class PreviewPanelManager;
class QAction;
class QTimer;
class QUrl;
class QVMenuBar;
enum class MenuCommand;
class UserAction;
namespace Dialogs {
class ShowDialogEvent;
}

class QVAppDelegate : public QObject {
public:
    // The single-shot wait before the update check.
    static constexpr int kUpdateCheckDelayMs = 10000;

    explicit QVAppDelegate(ApplicationOSX& app);
    ~QVAppDelegate() override;

    // Launch: the first half before Qt's loop turns, the second starts the
    // core and opens what was given.
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();

    // Before the core is started a link or file is kept (the last wins) and
    // opened at the end of the launch; after it, opened at once. What the
    // core's handler answers; false for an empty text or a failure.
    bool openURL(const std::string& url);
    bool openFile(const std::string& path);

    // Every quit asks here: true lets it go on. A sync in progress holds it
    // (shutdownCalled set) until the sync status changes with none running.
    bool applicationShouldTerminate();
    // A quit the user asked for (File > Quit, the last window closed):
    // the check above, then the quit unless it is held.
    void quit();
    // Runs once, as Qt's loop ends: the decrypted copies go, then the core.
    void applicationWillTerminate();
    // The quit step of a termination signal: the data store shut down when
    // online, then Qt's loop ended without asking the windows.
    void quitNow();
    // Whether quitNow ran: a quit during the launch (a box of an opened link
    // ended by a signal) comes before Qt's loop runs, which must not start.
    bool quitRequested() const { return quitting_; }

    // The bus subscriptions, each delivered on the main thread; made once,
    // by the launch (a test of the handlers alone calls it directly).
    void registerEvents();
    // A dialog request of the core, unless answered already: shown as a
    // modal box with its set's buttons and answered once, before this
    // returns (a box closed without a button gets the set's "anything
    // else" answer).
    void showModelEvent(const boost::shared_ptr<Dialogs::ShowDialogEvent>& event);
    // A user action that needs a new name gets a modeless name prompt, kept
    // in getName until the next one replaces it; one that needs a
    // confirmation runs the confirmation window modally and, confirmed,
    // runs. Any other action is left alone.
    void onUserActionInteractionRequired(const boost::shared_ptr<UserAction>& action);

    void setupForUnitTesting();
    void showEditLibraries();
    void checkForUpdates();

    MainWindowController* mainWindowController() const { return mainWindowController_.get(); }
    QTimer* updateTimer() const { return updateTimer_; }

    // Menu commands: the node commands act on the main window's selected
    // node through its action wrapper; without one they do nothing.
    void rename();
    void createFolder();
    void copy();
    void cut();
    void deleteMenuAction();
    void paste();
    void preview();
    void openExternally();
    void togglePreviewPanel();
    void preferencesMenuItemSelected();
    void kbMenuItemSelected();
    void iOSVersionMenuItemSelected();
    void androidVersionMenuItemSelected();
    // Whether the menu item may run now; sets the preview toggle's title.
    bool validateMenuItem(QAction& item);
    // Recomputes every menu item's state.
    void validateMenus();
    // Made with the main window's controller; the bar is the window's.
    QVMenuBar* menuBar() const { return menuBar_.get(); }
    // The help entries' addresses go here; the desktop's browser unless a
    // test replaces it.
    std::function<bool(const QUrl& url)> urlOpener;
    bool loggedIn = false;
    std::unique_ptr<PreviewPanelManager> previewPanelManager;
    std::unique_ptr<PreferencesWindowController> pwc;

    std::unique_ptr<GetNewNameWindowController> getName;
    bool suppressUpdateChecks = false;
    bool shutdownCalled = false;
    std::optional<std::string> prelaunchURL;
    // The core's link handler; a test may replace it.
    std::function<bool(const std::string& url, const std::string& source)> openUrlHandler;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Target;
    void onSyncStatusChanged(const boost::shared_ptr<Event>& event);
    void onLogin(const boost::shared_ptr<Event>& event);
    void onLogout(const boost::shared_ptr<Event>& event);
    void onApplicationStateChanged(int state);
    void guarded(const char* what, const std::function<void()>& step);
    void makeMenus();
    void openHelpAddress(const char* key);
    void runNodeCommand(MenuCommand command);

    ApplicationOSX& app_;
    std::unique_ptr<MainWindowController> mainWindowController_;
    std::unique_ptr<QVMenuBar> menuBar_;
    boost::shared_ptr<Target> target_;
    QTimer* updateTimer_ = nullptr;
    bool terminated_ = false;
    bool quitting_ = false;
};
