/*
 * Drives the windowed program from launch to quit. Launch comes in two halves: the first
 * initialises the core, builds the window and menus and joins the event bus, and the second shows
 * the window, starts the core and opens a link kept from before. Bus events pass through Target,
 * which holds the delegate weakly, to handlers that show dialogs, run user actions, refresh menus
 * or resume a quit held by a sync. The flags shutdownCalled, quitting_ and terminated_ carry the
 * quit from request to the end of Qt's loop. Steps that may throw run inside guarded, so a failure
 * is logged and control returns to the caller.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Delegate/QVAppDelegate.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Delegate/DesktopTrustPromptPresenter.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Delegate/QVMenuBar.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LiveModalRun.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/FileOperationConfirmationWindowController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/GetNewNameWindowController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/LeftMenuViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/MainWindowController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/PreferencesWindowController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/PreviewPanelManager.h"

#include "Halvik/Util/SystemLog.h"
#include "Keldar/Data/SyncController.h"
#include "Keldar/Data/UserAction.h"
#include "Keldar/Interface/ShowDialogEvent.h"
#include "Keldar/Util/ActionRequiringConfirmation.h"
#include "Keldar/Util/ActionRequiringName.h"
#include "Keldar/Security/TemporaryNonsecureFile.h"
#include "Keldar/Server/Server.h"
#include "Keldar/Server/ServerStatus.h"
#include "Keldar/Util/Geolocation.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/Workflow/LoginStatus.h"
#include "Keldar/Workflow/UserActionEvents.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Application/ApplicationOSX.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TrustPromptPresenter.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/iOSImpl/EventBusIOS.h"
#include "Pontrel/Managers/AlertManagerOSX.h"
#include "Pontrel/Managers/UpdateCheckManager.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/Managers.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>

#include <boost/make_shared.hpp>

#include <clocale>
#include <exception>
#include <vector>

namespace {

constexpr const char* kDelegateChannel = "QVAppDelegate";

// "QVAppDelegate load" and "... initialize" reach the system log once per
// process, however many delegates a test makes.
void logOnce(bool& done, const char* text)
{
    // exchange sets the flag and yields its old value in one step, so the text is written on the
    // first call and skipped on later ones with the same flag.
    if (!std::exchange(done, true)) {
        Halvik::SystemLog::write(text);
    }
}

// The button keys of a request's set, in order, and the answer to each
// response (1000 for the first button, and so on); the last answer is also
// that of anything else.
struct DialogChoice {
    // Both lists have the same length and order: the answer at an index belongs to the button at
    // that index. answerTo relies on this, and on answers not being empty.
    std::vector<std::string> keys;
    std::vector<Dialogs::DialogResult> answers;
};

// A set without its own case, plain OK among them, gets a single OK button, so the answers are
// never empty. The last entry is the least committing one, since it also stands for a box closed
// without a button.
DialogChoice dialogChoice(Dialogs::DialogButtons buttons)
{
    using Dialogs::DialogResult;
    switch (buttons) {
    case Dialogs::DialogButtons::OKCancel:
        return {{"ios.ok", "ios.cancel"}, {DialogResult::OK, DialogResult::Cancel}};
    case Dialogs::DialogButtons::YesNo:
        return {{"ios.yes", "ios.no"}, {DialogResult::Yes, DialogResult::No}};
    case Dialogs::DialogButtons::YesNoCancel:
        return {{"ios.yes", "ios.no", "ios.cancel"}, {DialogResult::Yes, DialogResult::No, DialogResult::Cancel}};
    default:
        return {{"ios.ok"}, {DialogResult::OK}};
    }
}

// Turns the alert manager's response into an answer. For Yes, No, Cancel: 1001 gives position 1,
// and 1 + 1 < 3 picks No; 1002 gives position 2, where 2 + 1 < 3 fails, so the last entry, Cancel,
// is taken, which is that button's answer anyway.
Dialogs::DialogResult answerTo(const DialogChoice& choice, std::int64_t response)
{
    const std::int64_t position = response - Pontrel::AlertManagerOSX::firstButtonResponse;
    // The last button is left out of the range on purpose: it shares the fallback below with
    // negative and too large positions, so no index can run past the list.
    const bool aButton = position >= 0 && position + 1 < static_cast<std::int64_t>(choice.answers.size());
    return aButton ? choice.answers[static_cast<std::size_t>(position)] : choice.answers.back();
}

} // namespace

// The bus's target: forwards while the delegate exists.
class QVAppDelegate::Target {
public:
    explicit Target(QVAppDelegate* delegate) : delegate_(delegate) {}

    void syncStatusChanged(const EventPtr& event) { call(&QVAppDelegate::onSyncStatusChanged, event); }
    void login(const EventPtr& event) { call(&QVAppDelegate::onLogin, event); }
    void logout(const EventPtr& event) { call(&QVAppDelegate::onLogout, event); }
    // What the node commands allow hangs on the policy and on the server
    // being online; both come in after the selection often enough.
    void commandsMayHaveChanged(const EventPtr&)
    {
        if (delegate_) {
            delegate_->validateMenus();
        }
    }
    void showDialog(const EventPtr& event)
    {
        if (delegate_) {
            delegate_->showModelEvent(boost::dynamic_pointer_cast<Dialogs::ShowDialogEvent>(event));
        }
    }
    void interactionRequired(const EventPtr& event)
    {
        // An event of another type gives null here and is dropped, as is one that carries no
        // action; the handler can therefore use its action unchecked.
        const auto* about = dynamic_cast<const UserActionEvents::UserActionEvent*>(event.get());
        if (delegate_ && about && about->getAction()) {
            delegate_->onUserActionInteractionRequired(about->getAction());
        }
    }

private:
    void call(void (QVAppDelegate::*handler)(const EventPtr&), const EventPtr& event)
    {
        if (delegate_) {
            (delegate_.data()->*handler)(event);
        }
    }
    // QPointer turns null when the delegate is destroyed, so an event that still reaches this
    // target afterwards does nothing.
    QPointer<QVAppDelegate> delegate_;
};

// The link handler keeps a reference to app, as app_ does, so the application object must outlive
// the delegate.
QVAppDelegate::QVAppDelegate(ApplicationOSX& app) : app_(app)
{
    openUrlHandler = [&app](const std::string& url, const std::string& source) {
        return app.handleOpenUrl(url, source);
    };
    static bool loaded = false;
    logOnce(loaded, "QVAppDelegate load");
}

QVAppDelegate::~QVAppDelegate()
{
    // The target exists only if registerEvents ran; a delegate made without a launch has nothing
    // to unsubscribe.
    if (target_) {
        EventBusIOS::sharedInstance().unsubscribe(target_);
    }
    // qApp is null when the QApplication went first, and there is then no filter to remove.
    if (qApp) {
        qApp->removeEventFilter(this);
    }
    getName.reset();
    // Reset by hand to fix the order: left to the members' own destruction, menuBar_, declared
    // later, would go before the window controller that was given its bar.
    mainWindowController_.reset();
}

// Runs a step and logs whatever it throws under the given text. The caller carries on after a
// failure and isn't told of it, so results a step writes need a sensible value beforehand, as
// answer in applicationShouldTerminate and response in showModelEvent have.
void QVAppDelegate::guarded(const char* what, const std::function<void()>& step)
{
    try {
        step();
    } catch (...) {
        ZYR_LOG_EXCEPTION(kDelegateChannel, what);
    }
}

// The order matters: the trust prompt is in place before the core is initialised, makeMenus uses
// the window controller, and events are subscribed once there are menus to refresh. A throw skips
// the remaining steps.
void QVAppDelegate::applicationWillFinishLaunching()
{
    guarded("Launch failed", [&] {
        static bool initialised = false;
        logOnce(initialised, "QVAppDelegate initialize");
        TrustPromptPresenter::setSharedInstance(boost::make_shared<DesktopTrustPromptPresenter>());
        // An application that was started beforehand isn't initialised a second time.
        if (!app_.isStarted()) {
            app_.init();
        }
        // After init: the window's login screen reads the configuration.
        mainWindowController_ = std::make_unique<MainWindowController>();
        makeMenus();
        registerEvents();
        // Lets eventFilter see the quit events sent to the application object, so they pass
        // through the sync check.
        qApp->installEventFilter(this);
        connect(qApp, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { onApplicationStateChanged(static_cast<int>(state)); });
        // aboutToQuit comes as Qt's loop ends, whichever way it was ended, so the core is shut
        // down from this one place.
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { applicationWillTerminate(); });
    });
}

void QVAppDelegate::applicationDidFinishLaunching()
{
    guarded("Launch failed", [&] {
        mainWindowController_->showWindow();
        keepActivationAfterTransientWindows(*mainWindowController_->window());
        // The left menu's edit area opens the library manager through here.
        if (const auto& menu = mainWindowController_->leftMenuViewController) {
            menu->setEditLibraries([this] { showEditLibraries(); });
        }
        app_.launch();
        // After the start: the log file is open from then on.
        ZYR_WARN(kDelegateChannel, "Main window shown; numbers in the \"{0}\" locale",
                 std::setlocale(LC_NUMERIC, nullptr));
        // The delegate is the timer's parent and deletes it; applicationWillTerminate stops it if
        // the quit comes before it fires.
        updateTimer_ = new QTimer(this);
        updateTimer_->setSingleShot(true);
        updateTimer_->setInterval(kUpdateCheckDelayMs);
        connect(updateTimer_, &QTimer::timeout, this, [this] { checkForUpdates(); });
        updateTimer_->start();
        if (prelaunchURL) {
            // The kept link is taken out and the member cleared before opening, so it is opened
            // once and openURL is free to write to prelaunchURL again.
            const std::string url = *std::exchange(prelaunchURL, std::nullopt);
            openURL(url);
        }
    });
}

void QVAppDelegate::registerEvents()
{
    // An existing target means the subscriptions are made; a second round would deliver events
    // twice.
    if (target_) {
        return;
    }
    auto& bus = EventBusIOS::sharedInstance();
    target_ = boost::make_shared<Target>(this);
    bus.subscribe(typeid(ServerStatus::SyncStatusChanged), target_, &Target::syncStatusChanged, false, true);
    bus.subscribe(typeid(LoginStatus::LoginSuccess), target_, &Target::login, false, true);
    bus.subscribe(typeid(AppEvents::Logout), target_, &Target::logout, false, true);
    bus.subscribe(typeid(AppEvents::SecurityPolicyChanged), target_, &Target::commandsMayHaveChanged, false, true);
    bus.subscribe(typeid(ServerStatus::CameOnline), target_, &Target::commandsMayHaveChanged, false, true);
    bus.subscribe(typeid(ServerStatus::WentOffline), target_, &Target::commandsMayHaveChanged, false, true);
    bus.subscribe(typeid(Dialogs::ShowDialogEvent), target_, &Target::showDialog, false, true);
    bus.subscribe(typeid(UserActionEvents::UserActionInteractionRequired), target_, &Target::interactionRequired,
                  false, true);
}

void QVAppDelegate::showModelEvent(const boost::shared_ptr<Dialogs::ShowDialogEvent>& event)
{
    // The first handler on the main thread answers; the alert manager's own
    // handler then finds the request answered.
    if (!event || event->hasResult()) {
        return;
    }
    const DialogChoice choice = dialogChoice(event->getButtons());
    // If showing the box throws, this value stays and the request gets the same answer as a box
    // closed without a button, so whoever asked isn't left without one.
    std::int64_t response = Pontrel::AlertManagerOSX::closedWithoutButton;
    guarded("Dialog failed", [&] {
        response = Pontrel::AlertManager::instance()->showModalAlert(event->getCaption(), event->getText(), choice.keys);
    });
    // Checked again because the request may have been answered while the box was up; the first
    // answer stands.
    if (!event->hasResult()) {
        event->setResult(answerTo(choice, response));
    }
}

// A name takes precedence: an action that needs one returns before the confirmation is looked at.
// Needing neither, it passes through untouched.
void QVAppDelegate::onUserActionInteractionRequired(const boost::shared_ptr<UserAction>& action)
{
    guarded("User action prompt failed", [&] {
        if (action->actionRequiringName()) {
            // Modeless: the prompt runs or drops the action itself.
            getName = std::make_unique<GetNewNameWindowController>(action);
            returnActivationWhenFinished(*getName);
            // The size must be settled before centring, which uses the prompt's rectangle. On a
            // free area of 1920 by 1080 at the origin, a 400 by 200 prompt moves to (959, 539) -
            // (199, 99) = (760, 440).
            getName->adjustSize();
            if (const QScreen* screen = QGuiApplication::primaryScreen()) {
                getName->move(screen->availableGeometry().center() - getName->rect().center());
            }
            getName->show();
            getName->raise();
            getName->activateWindow();
            return;
        }
        if (const auto confirmation = action->actionRequiringConfirmation()) {
            FileOperationConfirmationWindowController window(action);
            window.raise();
            window.activateWindow();
            if (execLiveModal(window) == FileOperationConfirmationWindowController::OkResult) {
                // The action is marked confirmed before it executes. With any other result of the
                // window neither call is made, and the action doesn't run from here.
                confirmation->setConfirmed();
                action->execute();
            }
        }
    });
}

bool QVAppDelegate::openURL(const std::string& url)
{
    if (url.empty()) {
        return false;
    }
    if (!app_.isStarted()) {
        // True here means the link was accepted for later, not that it opened; the launch ignores
        // the result of the later attempt.
        prelaunchURL = url;
        return true;
    }
    try {
        // The source is left empty. Exceptions from the handler end here as a logged false, so
        // callers needn't catch.
        return openUrlHandler(url, std::string());
    } catch (const std::exception& e) {
        ZYR_ERROR(kDelegateChannel, "boost::exception while attempting to open document: {0}", e.what());
    } catch (...) {
        ZYR_ERROR(kDelegateChannel, "boost::exception while attempting to open document: {0}", "unknown");
    }
    return false;
}

bool QVAppDelegate::openFile(const std::string& path)
{
    // Paths and links reach the core's one handler alike.
    return openURL(path);
}

bool QVAppDelegate::applicationShouldTerminate()
{
    // A failure while asking about the sync leaves this true: an error must not keep the user from
    // quitting.
    bool answer = true;
    guarded("Quit failed", [&] {
        const auto sync = app_.isStarted() ? app_.getSyncController() : nullptr;
        if (sync && sync->isSyncInProgress()) {
            ZYR_WARN(kDelegateChannel, "Quit held until the sync in progress ends");
            // Kept set from here on, so that onSyncStatusChanged can finish the quit without the
            // user asking again.
            shutdownCalled = true;
            answer = false;
        }
    });
    return answer;
}

// Does nothing unless a quit is held. A status change with the sync still running leaves it held;
// the first one with none running, or with no controller left, ends the program.
void QVAppDelegate::onSyncStatusChanged(const EventPtr& /*event*/)
{
    if (!shutdownCalled) {
        return;
    }
    guarded("Quit failed", [&] {
        const auto sync = app_.getSyncController();
        if (!sync || !sync->isSyncInProgress()) {
            quitNow();
        }
    });
}

void QVAppDelegate::quit()
{
    if (applicationShouldTerminate()) {
        quitNow();
    }
}

void QVAppDelegate::quitNow()
{
    // The flag is set before any work, so a second request, even one made during prepareQuit,
    // returns at once.
    if (std::exchange(quitting_, true)) {
        return;
    }
    // Guarded on its own so that a failed preparation is logged and the exit below still happens.
    guarded("Quit failed", [&] { app_.prepareQuit(); });
    // Not quit(): Qt 6 would first ask every window to close, and the close
    // guard would ask the user.
    QCoreApplication::exit(0);
}

void QVAppDelegate::applicationWillTerminate()
{
    if (std::exchange(terminated_, true)) {
        return;
    }
    guarded("Termination failed", [&] {
        // The timer exists only after the second half of the launch. It is stopped before the core
        // finishes, so no update check starts during the shutdown.
        if (updateTimer_) {
            updateTimer_->stop();
        }
        Geolocation::sharedInstance().stopTracking();
        app_.finishQuit();
    });
}

bool QVAppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // The last window closed, or the desktop asked the program to quit.
    if (watched == qApp && event->type() == QEvent::Quit) {
        // The event is swallowed even when the quit is held; passed on, it would let Qt end the
        // loop in the middle of a sync.
        quit();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// Location is tracked only while the application is active; inactive, hidden and suspended all
// stop it.
void QVAppDelegate::onApplicationStateChanged(int state)
{
    guarded("Location tracking failed", [&] {
        if (static_cast<Qt::ApplicationState>(state) == Qt::ApplicationActive) {
            Geolocation::sharedInstance().startTracking();
        } else {
            Geolocation::sharedInstance().stopTracking();
        }
    });
}

void QVAppDelegate::setupForUnitTesting()
{
    // The timer may still run and fire; checkForUpdates reads this flag when called, so setting it
    // after the launch works too.
    suppressUpdateChecks = true;
    app_.setupForTesting();
}

void QVAppDelegate::showEditLibraries()
{
    if (mainWindowController_) {
        mainWindowController_->showLibraryManager();
    }
}

void QVAppDelegate::checkForUpdates()
{
    if (suppressUpdateChecks) {
        return;
    }
    guarded("Update check failed", [] {
        // Without the application services or their managers the check is skipped silently.
        if (const auto services = Pontrel::ApplicationServices::instance(); services && services->managers) {
            services->managers->updateCheckManager->checkForUpdate();
        }
    });
}

void QVAppDelegate::onLogin(const EventPtr& /*event*/)
{
    ZYR_DEBUG(kDelegateChannel, "Logged in");
    // Set before the menus are validated, because validateMenuItem enables the preferences entry
    // by this flag; onLogout keeps the same order.
    loggedIn = true;
    validateMenus();
}

void QVAppDelegate::onLogout(const EventPtr& /*event*/)
{
    ZYR_DEBUG(kDelegateChannel, "Logged out");
    loggedIn = false;
    validateMenus();
}
