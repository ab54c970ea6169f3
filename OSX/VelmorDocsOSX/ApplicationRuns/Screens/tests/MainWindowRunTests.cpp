// The main window over the running application and the loopback server:
// signed in through the login screen's fields, a refused password and a
// lock bringing the overlay back, and on a private X server each look of
// the real window saved as a picture.

#include "OSX/VelmorDocsOSX/ApplicationRuns/Screens/tests/ScreenRunTest.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/MainWindowController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/MainSplitView.h"

#include "Pontrel/Managers/AlertManagerOSX.h"
#include "Pontrel/ModelExtensions/Forms/Localized.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;

// Tests make the window themselves, because whether it is made before or after `startApplication`
// is part of what they check. The helpers dereference `window` without a check, so they may only
// be called once it exists.
class MainWindowRunTest : public ScreenRunTest {
protected:
    ~MainWindowRunTest() override { window.reset(); }

    // Hides the inherited `login()`, which signs in without the window; here the name means the
    // login screen's controller. That controller is null until the window has been shown, so call
    // `showTheWindow` first.
    LoginViewController& login() { return *window->loginViewController; }

    // The login screen's fields filled as a user does, then its button.
    void signInThroughTheFields(const std::string& password)
    {
        LoginViewController& screen = login();
        // The button is a toggle, so it is clicked only while the server address is folded away; a
        // click with the box already open, as may be the case on a second attempt, would close it.
        // A box of zero height counts as folded even though Qt reports it visible.
        if (screen.serverUrl->isHidden() || !screen.serverDetailsBox->isVisibleTo(screen.view())
            || screen.serverDetailsBox->height() == 0) {
            screen.urlToggle->click();
        }
        type(screen.serverUrl, hostAndPort(server.url()));
        type(screen.username, kEditor);
        type(screen.password, password);
        // The click only starts the sign-in. Callers wait for its outcome with `waitForFailures`
        // or `signedIn`.
        screen.loginButton->click();
    }

    bool overlayUp()
    {
        // All three conditions matter: a login view that is attached and visible but still away
        // from the origin does not count as up.
        QWidget* view = login().view();
        return view->parentWidget() == window->loginView && window->loginView->isVisibleTo(window->window())
               && view->pos() == QPoint(0, 0);
    }
    // The login screen's boxes at rest in one of their layouts.
    bool loginBoxesSettled()
    {
        // The three layouts share their left edge, width and bottom edge (25 + 205, 52 + 178 and
        // 103 + 127 all give 230); only the top moves. A height between them therefore reads as
        // not yet settled.
        const QRect form = login().loginBox->geometry();
        return form == QRect(10, 25, 477, 205) || form == QRect(10, 52, 477, 178) || form == QRect(10, 103, 477, 127);
    }
    bool panesShown()
    {
        return !window->toolBar->isHidden() && !window->leftMenuView->isHidden() && !window->splitView->isHidden()
               && !window->footerView->isHidden();
    }
    bool panesHidden()
    {
        // Not the negation of `panesShown`: with only some of the four hidden, both return false,
        // so a half-switched window fails either check.
        return window->toolBar->isHidden() && window->leftMenuView->isHidden() && window->splitView->isHidden()
               && window->footerView->isHidden();
    }

    void showTheWindow(QSize size = QSize(1024, 768))
    {
        window->showWindow();
        window->window()->resize(size);
        // The window system may apply the size later than the call, so both exposure and size are
        // waited for before anything relies on the geometry.
        ASSERT_TRUE(pumpQtUntilExposed(*window->window()));
        ASSERT_TRUE(pumpUntil([&] { return window->window()->size() == size; }, 10s));
    }

    void signedIn()
    {
        // The logged-in state and the store's initialisation are awaited separately, and the panes
        // and welcome text are checked only after both.
        ASSERT_TRUE(pumpUntil([&] { return window->isAtLoggedInState() && inBrowse(); }));
        ASSERT_TRUE(pumpUntil([&] { return window->dataStoreInitialised.load(); }));
        EXPECT_TRUE(panesShown());
        EXPECT_TRUE(window->isShowingHomeScreen());
        const std::string name = getApp()->getCurrentServerConfig()->getName();
        EXPECT_EQ(window->welcomeViewController->serverLabel->text().toStdString(),
                  QString::fromStdString(Pontrel::localized("osx.Welcome.server"))
                      .arg(QString::fromStdString(name))
                      .toStdString());
    }

    std::unique_ptr<MainWindowController> window;
};

TEST_F(MainWindowRunTest, AWindowMadeBeforeTheStartFillsItsFormFromTheConfigurationWhenShown)
{
    window = std::make_unique<MainWindowController>();
    ASSERT_NO_FATAL_FAILURE(startApplication(false, [&](ApplicationOSX& app) {
        app.getClientConfig()->setCurrentServerConfig(ServerConfig::make(ServerAddress::make(server.url())), true);
    }));
    // Starting the application builds no login screen. Showing the window does, so the address
    // checked below was filled in after the configuration had been set.
    EXPECT_FALSE(window->loginViewController);
    ASSERT_NO_FATAL_FAILURE(showTheWindow());
    EXPECT_EQ(login().serverUrl->text().toStdString(), hostAndPort(server.url()));
    EXPECT_TRUE(overlayUp());
    EXPECT_TRUE(panesHidden());
}

TEST_F(MainWindowRunTest, ARefusedPasswordShowsTheOverlayAtOnceAndTheRightOneOpensTheWindowUntilALock)
{
    ASSERT_NO_FATAL_FAILURE(startApplication());
    window = std::make_unique<MainWindowController>();
    ASSERT_NO_FATAL_FAILURE(showTheWindow());
    window->loginViewController->setWorkspaceOpener(opener);
    window->welcomeViewController->setWorkspaceOpener(opener);

    ASSERT_NO_FATAL_FAILURE(signInThroughTheFields("Wrong-Password-0"));
    ASSERT_TRUE(waitForFailures(1));
    ASSERT_TRUE(pumpUntil([&] { return login().errors->isVisibleTo(login().view()); }));
    // The recorded failure has a prefix ending in ": " that the screen leaves out; "ab: cd" has
    // the separator at 2, so the text from 4, "cd", is compared.
    const std::string failure = failures().back();
    EXPECT_EQ(login().errors->text().toStdString(), failure.substr(failure.find(": ") + 2));
    EXPECT_TRUE(overlayUp());
    EXPECT_TRUE(panesHidden());
    EXPECT_FALSE(window->isAtLoggedInState());

    ASSERT_NO_FATAL_FAILURE(signInThroughTheFields(kEditorPassword));
    ASSERT_NO_FATAL_FAILURE(signedIn());

    // Nothing is being edited: the lock asks nothing and signs out.
    Pontrel::AlertManager::instance()->dismissNextWithButton = Pontrel::AlertManagerOSX::firstButtonResponse + 1;
    window->lockButton->click();
    // The prepared answer is kept only for the click; left set, it could answer a later alert.
    Pontrel::AlertManager::instance()->dismissNextWithButton.reset();
    ASSERT_TRUE(pumpUntil([&] { return machineStates()[0] == 2 && !window->dataStoreInitialised; }));
    ASSERT_TRUE(pumpUntil([&] { return overlayUp(); }));
    EXPECT_TRUE(panesHidden());
    EXPECT_TRUE(window->isShowingHomeScreen());
}

TEST_F(MainWindowRunTest, ALoginThatClosesWithoutAnAnswerShowsTheTransportsTextOnTheOverlay)
{
    ASSERT_NO_FATAL_FAILURE(startApplication());
    // Replaces the login route before the attempt, so the connection closes with no reply whose
    // message could be shown.
    server.route("POST", DeviceApiModel::LoginPath, [](const RecordedRequest&) {
        Reply dropped;
        dropped.closeWithoutAnswer = true;
        return dropped;
    });
    window = std::make_unique<MainWindowController>();
    ASSERT_NO_FATAL_FAILURE(showTheWindow());
    ASSERT_NO_FATAL_FAILURE(signInThroughTheFields(kEditorPassword));
    ASSERT_TRUE(waitForFailures(1));
    ASSERT_TRUE(pumpUntil([&] { return login().errors->isVisibleTo(login().view()); }));
    const std::string failure = failures().back();
    const std::string text = failure.substr(failure.find(": ") + 2);
    // Without this check, an empty failure text and an empty label would compare equal and pass.
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(login().errors->text().toStdString(), text);
    EXPECT_TRUE(overlayUp());
    EXPECT_TRUE(panesHidden());
    EXPECT_TRUE(login().loginButton->isEnabled());
}

} // namespace

namespace {

// The real window on a private X server, each look saved as a picture.
using MainWindowRunOnX11 = OnX11<MainWindowRunTest>;

TEST_F(MainWindowRunOnX11, TheOverlayTheSignedInWindowAndTheLockedWindow)
{
    ASSERT_NO_FATAL_FAILURE(startApplication());
    window = std::make_unique<MainWindowController>();
    ASSERT_NO_FATAL_FAILURE(showTheWindow());
    // Waiting for the boxes to settle keeps a half-moved layout out of the picture.
    ASSERT_TRUE(pumpUntil([&] { return overlayUp() && loginBoxesSettled(); }));
    EXPECT_FALSE(grabTestPng(*window->window(), "main-window-signed-out-1024x768").empty());

    ASSERT_NO_FATAL_FAILURE(signInThroughTheFields(kEditorPassword));
    ASSERT_NO_FATAL_FAILURE(signedIn());
    // The divider leaves the preview side its width.
    EXPECT_EQ(window->splitView->sizes().at(1), MainWindowController::kPreviewSideWidth);
    EXPECT_FALSE(grabTestPng(*window->window(), "main-window-signed-in-1024x768").empty());
    window->window()->resize(1440, 900);
    ASSERT_TRUE(pumpUntil([&] { return window->window()->size() == QSize(1440, 900); }, 10s));
    // The window grew by 416 pixels in width, and none of them may go to the preview side.
    EXPECT_EQ(window->splitView->sizes().at(1), MainWindowController::kPreviewSideWidth);
    EXPECT_FALSE(grabTestPng(*window->window(), "main-window-signed-in-1440x900").empty());

    window->lockTheApp();
    // The overlay returns over the enlarged window, so its boxes must settle again before the last
    // picture.
    ASSERT_TRUE(pumpUntil([&] { return machineStates()[0] == 2 && overlayUp() && loginBoxesSettled(); }));
    EXPECT_FALSE(grabTestPng(*window->window(), "main-window-locked-1440x900").empty());
}

} // namespace
