// The login and welcome screens over the running application: what the
// user types reaching Application::login and the loopback server, its
// answers coming back through the login-status events, and the box
// geometry as the server text changes.

#include "OSX/VelmorDocsOSX/ApplicationRuns/Screens/tests/ScreenRunTest.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TrustPromptPresenter.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Delegate/DesktopTrustPromptPresenter.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/WebAddress.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/HoverButton.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/LoginViews.h"

#include "Keldar/Server/Server.h"
#include "Keldar/Server/TransportFailure.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Pontrel/Managers/AlertManagerOSX.h"
#include "Pontrel/ModelExtensions/Forms/Localized.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <atomic>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;

// Each test starts the application, builds the screens, types into their real widgets and then
// pumps the main loop until the host's counters, the recorded requests or the box frames show the
// outcome. The screens have to exist before screen() is used, since it dereferences host->login
// unchecked. The helpers hold a login on the server, run a table of sign-ins that get no answer
// and measure the change-server banner; the X11 tests at the end run on the same helpers and save
// pictures.
class LoginScreenRunTest : public ScreenRunTest {
protected:
    LoginViewController& screen() { return *host->login; }

    // The boxes' frames once their moves have ended.
    bool framesSettle(const QRect& server, const QRect& form)
    {
        // Both boxes must match in the same poll, so one box arriving early is not enough. A
        // timeout comes back as false instead of failing here, which leaves the caller to choose
        // between EXPECT and ASSERT.
        return pumpUntil([&] {
            return screen().serverDetailsBox->geometry() == server && screen().loginBox->geometry() == form;
        }, 10s);
    }

    bool busy()
    {
        // isVisibleTo asks whether the spinner would show if the view itself were shown, so this
        // also works while the screen has no visible window.
        return !screen().loginButton->isEnabled() && !screen().username->isEnabled()
               && !screen().password->isEnabled() && screen().spinner->isVisibleTo(screen().view());
    }
    // The server holds each login until released, at the latest as the
    // test ends.
    class HeldLogins {
    public:
        // The flag is shared with the handler installed on the model, which can still read it
        // after this object is gone.
        explicit HeldLogins(std::shared_ptr<std::atomic<bool>> flag) : released_(std::move(flag)) {}
        // A copy's destructor would release the logins while the test still counts on them being
        // held, so copying is ruled out.
        HeldLogins(const HeldLogins&) = delete;
        HeldLogins& operator=(const HeldLogins&) = delete;
        ~HeldLogins() { release(); }
        void release() const { *released_ = true; }

    private:
        std::shared_ptr<std::atomic<bool>> released_;
    };
    HeldLogins holdLogins()
    {
        const auto released = std::make_shared<std::atomic<bool>>(false);
        // The handler holds the flag by value and blocks the thread it is called on until the
        // release, or for 60 seconds, after which the login goes on regardless. The flag is never
        // set back, so logins after the release pass at once.
        model.beforeLogin([released](const RecordedRequest&) { waitUntil([&] { return released->load(); }, 60s); });
        // Returning a temporary constructs the guard directly in the caller's variable, which is
        // why this compiles with copying deleted. The caller has to keep the result: a discarded
        // one releases the logins immediately.
        return HeldLogins(released);
    }

    std::string errorLine() { return screen().errors->text().toStdString(); }

    // Sign-ins that get no answer, as a user meets them: the error line says
    // why in plain words and what to do, the log keeps the connection's own
    // text. With pictures, each look is saved.
    void signInFailuresSayWhy(bool pictures)
    {
        ASSERT_NO_FATAL_FAILURE(startApplication());
        ASSERT_NO_FATAL_FAILURE(makeScreens());
        LoginViewController& login = screen();
        if (pictures) {
            // A picture needs a window that has really been painted, so the view gets a fixed size
            // and is waited for before anything is grabbed.
            login.view()->resize(640, 420);
            ASSERT_TRUE(pumpQtUntilExposed(*login.view()));
        }
        // The desktop's trust prompt, answered below as the user would.
        TrustPromptPresenter::setSharedInstance(boost::make_shared<DesktopTrustPromptPresenter>());
        // The presenter is shared beyond this test, and a failed ASSERT returns from the middle of
        // the function. Resetting it in a destructor covers those early returns too.
        struct RestorePresenter {
            ~RestorePresenter() { TrustPromptPresenter::setSharedInstance({}); }
        } restore;
        struct Case {
            const char* what;
            std::string address;
            bool unknownCertificate;
            TransportFailure failure;
            std::string logged;
            const char* picture;
        };
        // The first three rows fail inside libcurl, before any certificate is seen, each with its
        // own error code. The last one reaches the loopback server, and its failure is logged
        // under the application's own error domain because the user's answer ended it. The rows
        // run on one screen in this order, so each also shows that the form is usable after the
        // failure before it.
        const Case cases[] = {
            {"an address with a blank in its host", "docs example.invalid/", false, TransportFailure::InvalidAddress,
             "Error Domain=libcurl Code=3 ", "login-error-address"},
            {"a host name that cannot exist", "docs..example.invalid/", false, TransportFailure::HostNotFound,
             "Error Domain=libcurl Code=6 ", "login-error-host"},
            {"a port nobody listens on", "127.0.0.1:1/", false, TransportFailure::CouldNotConnect,
             "Error Domain=libcurl Code=7 ", "login-error-unreachable"},
            {"a certificate the user does not accept", hostAndPort(server.url()), true,
             TransportFailure::CertificateDeclined, "Error Domain=VelmorDocs Code=1 \"cancelled\"",
             "login-error-certificate"},
        };
        int prompts = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            server.setWrongCertificate(c.unknownCertificate);
            if (c.unknownCertificate) {
                // The handler is in place before the click that leads to the prompt, and only for
                // the certificate row. A handler registered for the other rows would stay waiting
                // for a box that they do not open.
                whenModalBoxOpens([&prompts](QMessageBox& box) {
                    ++prompts;
                    EXPECT_NE(box.informativeText().indexOf(QStringLiteral("can't verify the identity")), -1)
                        << box.informativeText().toStdString();
                    clickBoxButton(box, 1); // the cancel button, after continue
                });
            }
            // The counter runs on over all rows, so the wait is for growth and not for a fixed
            // number: the second row starts at 1 and waits for 2.
            const int before = host->failures;
            type(login.serverUrl, c.address);
            type(login.username, kEditor);
            type(login.password, kEditorPassword);
            login.loginButton->click();
            ASSERT_TRUE(pumpUntil([&] { return host->failures > before; }, 120s));
            const std::string sentence = transportFailureSentence(c.failure);
            // Without this, a failure kind that has no sentence would match an error line that was
            // left empty.
            ASSERT_FALSE(sentence.empty());
            EXPECT_EQ(errorLine(), sentence);
            EXPECT_TRUE(errorShown());
            // The log also grows over the rows, but each row looks for a text of its own. The
            // blank after the libcurl code keeps "Code=3 " from matching a code such as 35.
            EXPECT_FALSE(log.matching(c.logged).empty()) << "the connection's own text is in the log";
            if (pictures) {
                EXPECT_FALSE(grabTestPng(*login.view(), c.picture).empty());
            }
        }
        // One prompt over four rows: the certificate row asked once, and its refusal did not bring
        // the question up again.
        EXPECT_EQ(prompts, 1);
    }
    bool errorShown() { return screen().errors->isVisibleTo(screen().view()); }

    // The change-server banner as the user sees it: whole inside the panel
    // and its own box, its Undo button whole inside it, and nothing of the
    // form drawn over it.
    void expectTheBannerFits()
    {
        LoginViewController& login = screen();
        QWidget* const panel = login.container;
        // The button is found by its object name, so renaming it in the view ends the check here,
        // before the pointer is used.
        auto* const undo = login.warningView->findChild<QPushButton*>(QStringLiteral("undoServerChange"));
        ASSERT_NE(undo, nullptr);
        ASSERT_TRUE(login.warningView->isVisibleTo(login.view()));
        // Widgets with different parents can only be compared in one coordinate system, so each
        // rectangle is mapped to the container. mapTo requires the container to be an ancestor of
        // the widget.
        const auto inPanel = [&](const QWidget* w) { return QRect(w->mapTo(panel, QPoint(0, 0)), w->size()); };
        const auto text = [](const QRect& r) {
            return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x"
                   + std::to_string(r.height());
        };
        // The rounded panel is drawn 10 points inside the container.
        const QRect inside = panel->rect().adjusted(10, 10, -10, -10);
        // A container of 500 by 300 leaves the rectangle at (10, 10) with 480 by 280 points for
        // the parts.
        const QRect banner = inPanel(login.warningView);
        const QRect button = inPanel(undo);
        // The mapped rectangle has the widget's full size even where a parent clips it. The banner
        // is therefore checked against its own box as well as the panel: it could lie inside the
        // panel and still be cut off by a box that is too low.
        EXPECT_TRUE(inside.contains(banner)) << text(banner);
        EXPECT_TRUE(inPanel(login.serverDetailsBox).contains(banner))
            << text(banner) << " cut by its box " << text(inPanel(login.serverDetailsBox));
        EXPECT_TRUE(banner.contains(button)) << text(button) << " outside " << text(banner);
        const auto* const title = panel->findChild<QLabel*>(QStringLiteral("loginTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_FALSE(inPanel(title).intersects(inPanel(login.serverUrl))) << text(inPanel(title));
        // findChildren goes through all levels, so widgets nested deeper in the form are checked
        // too. The title is looked up from the panel and added by hand; the cast only fits it into
        // the list's type, and nothing is changed through it.
        QList<QWidget*> parts = login.loginBox->findChildren<QWidget*>();
        parts.append(const_cast<QLabel*>(title));
        for (const QWidget* part : parts) {
            // A hidden widget keeps some geometry, which may well overlap the banner without
            // anything being drawn there.
            if (!part->isVisibleTo(login.view())) {
                continue;
            }
            const QRect drawn = inPanel(part);
            EXPECT_TRUE(inside.contains(drawn)) << part->metaObject()->className() << " " << text(drawn);
            EXPECT_FALSE(drawn.intersects(banner))
                << part->metaObject()->className() << " " << text(drawn) << " over the banner " << text(banner);
            // Only the form's direct children and the title are held to a height. A label that
            // wraps is asked what it needs at its present width, so an error text running over two
            // lines must have room for both. Other widgets need their minimum hint; one without a
            // hint reports -1 and passes.
            if (part->parentWidget() == login.loginBox || part == title) {
                // Not squeezed: a wrapped error line shows all its lines.
                const int needed = part->hasHeightForWidth() ? part->heightForWidth(part->width())
                                                             : part->minimumSizeHint().height();
                EXPECT_GE(drawn.height(), needed) << part->metaObject()->className() << " " << text(drawn);
            }
        }
    }

    // The server's refusal of the first login: its message in the error
    // line, the password emptied, the form usable again.
    void refusedWithTheFormReady()
    {
        // The screen's host and the run's recorder hear of the failure on
        // threads of their own.
        ASSERT_TRUE(pumpUntil([&] { return host->failures == 1 && !failures().empty(); }));
        const std::string failure = failures().back();
        // rfind with position 0 can only match at the start, so this tests for a prefix.
        EXPECT_EQ(failure.rfind("AUTHENTICATION_FAILED", 0), 0u) << failure;
        // The recorded failure is a code, a colon, a blank and the message. From
        // "AUTHENTICATION_FAILED: Wrong password" the colon is found at 21 and the text is taken
        // from 23, leaving "Wrong password". Only the first ": " splits, so a message with a colon
        // of its own stays whole.
        EXPECT_EQ(errorLine(), failure.substr(failure.find(": ") + 2));
        EXPECT_TRUE(errorShown());
        LoginViewController& login = screen();
        EXPECT_TRUE(login.password->text().isEmpty());
        EXPECT_TRUE(login.loginButton->isEnabled() && login.username->isEnabled() && login.password->isEnabled());
    }
};

// Goes through a first sign-in in the order a user meets it: two refusals by the form itself, one
// by the server, then a success. The later steps build on what the earlier ones typed, so the
// order matters.
TEST_F(LoginScreenRunTest, AFirstStartValidatesThenShowsTheServersRefusalAndLogsInToTheWelcome)
{
    ASSERT_NO_FATAL_FAILURE(startApplication());
    // Having no configured server is what makes this a first start, and the placeholder, the open
    // box and the empty original value checked below belong to that state.
    ASSERT_FALSE(getApp()->hasCurrentServerConfig());
    ASSERT_NO_FATAL_FAILURE(makeScreens());
    LoginViewController& login = screen();
    EXPECT_EQ(host->welcome->serverLabel->text().toStdString(),
              QString::fromStdString(Pontrel::localized("osx.Welcome.server")).arg("-").toStdString());
    EXPECT_EQ(host->welcome->serverURLLabel->text(), "-");

    // The placeholder, the box open, the focus in the server field.
    EXPECT_EQ(login.serverUrl->text().toStdString(), LoginViewController::defaultServerUrl());
    // The .invalid ending is reserved and never resolves, so the placeholder cannot lead to a real
    // host if it is sent by mistake.
    EXPECT_NE(LoginViewController::defaultServerUrl().find(".invalid"), std::string::npos);
    EXPECT_TRUE(login.serverDetailsBox->isVisibleTo(login.view()));
    EXPECT_TRUE(framesSettle(QRect(34, 28, 432, 27), QRect(10, 52, 477, 178)));
    EXPECT_EQ(login.view()->focusWidget(), login.serverUrl);
    EXPECT_FALSE(login.originalServerValue());

    const std::size_t before = server.requests().size();
    // The placeholder is still in the field here, and it counts as no address at all. The error is
    // checked straight after the click without pumping, so the form has to refuse within the click
    // itself.
    login.loginButton->click();
    EXPECT_EQ(errorLine(), "Please enter a valid Server URL");
    EXPECT_TRUE(errorShown());
    EXPECT_TRUE(login.loginButton->isEnabled());

    type(login.serverUrl, hostAndPort(server.url()));
    type(login.username, kEditor);
    login.loginButton->click();
    EXPECT_EQ(errorLine(), "Please enter a username and password");
    EXPECT_EQ(server.requests().size(), before) << "nothing is sent for a refused form";

    // Blanks are a password: nothing is trimmed, and the server refuses it.
    type(login.password, " wrong ");
    // Return in the password field has to submit the form just as the button does; the other
    // sign-ins in this test use the button.
    QTest::keyClick(login.password, Qt::Key_Return);
    ASSERT_NO_FATAL_FAILURE(refusedWithTheFormReady());
    EXPECT_EQ(login.username->text().toStdString(), kEditor);

    // The right password: busy while the core logs in, even through a
    // reset, then the screen goes and the welcome names the server.
    // The server holds the login until the reset has been seen.
    const HeldLogins held = holdLogins();
    type(login.password, kEditorPassword);
    login.loginButton->click();
    // The reset must fall into a login under way, so the test waits for the core to report one.
    // The held answer keeps that state from ending before the checks are done.
    ASSERT_TRUE(pumpUntil([&] { return getApp()->isLoggingIn(); }, 30s));
    login.resetLoginScreen();
    EXPECT_TRUE(busy()) << "a login in progress keeps the screen busy";
    EXPECT_EQ(login.password->text(), "*******") << "the reset emptied the field, the busy state fills it";
    // Only now may the answer come. Releasing earlier could let the login finish before the busy
    // state was looked at.
    held.release();
    ASSERT_TRUE(pumpUntil([&] { return host->successes == 1; }));
    EXPECT_FALSE(login.view()->isVisible());
    const std::string name = getApp()->getCurrentServerConfig()->getName();
    // Both sides of the comparison below are built from this name, so an empty one would match
    // without showing that the server is named.
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(host->welcome->serverLabel->text().toStdString(),
              QString::fromStdString(Pontrel::localized("osx.Welcome.server")).arg(QString::fromStdString(name)).toStdString());
    EXPECT_EQ(login.originalServerValue(), hostAndPort(server.url()));
}

TEST_F(LoginScreenRunTest, AFirstStartPutsTheFocusInTheServerFieldAlsoOnceInTheMainWindow)
{
    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_NO_FATAL_FAILURE(makeScreens());
    LoginViewController& login = screen();
    // As the main window shows the screen: moved into its window, then
    // reset. The move takes the focus away from the screen.
    QWidget window;
    window.resize(640, 420);
    login.view()->setParent(&window);
    // The window lives on the stack and a QWidget deletes its children, but the view belongs to
    // the screen's controller. This guard is declared after the window and so is destroyed first,
    // taking the view out again on every way out of the test.
    struct GiveBack {
        QWidget* view;
        ~GiveBack() { view->setParent(nullptr); }
    } giveBack{login.view()};
    login.resetLoginScreen();
    login.view()->show();
    window.show();
    window.activateWindow();
    // Qt reports an application-wide focus widget only for an active window, so activation is
    // waited for before the focus is judged.
    ASSERT_TRUE(pumpUntil([&] { return window.isActiveWindow(); }, 10s));
    EXPECT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == login.serverUrl; }, 10s))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
}

// Signing in and out first leaves a configured server behind, which the screens then open with.
// The rest follows the server box through its three heights, and then the warning through its
// cancel and its go-on answer.
TEST_F(LoginScreenRunTest, AStoredServerShowsWithoutSchemeAndAnotherServerGrowsTheBoxAndAsksFirst)
{
    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_NO_FATAL_FAILURE(login());
    ASSERT_TRUE(pumpUntil([&] { return inBrowse(); }));
    ASSERT_NO_FATAL_FAILURE(logout());
    const std::string address = hostAndPort(server.url());
    // The stored address is given the http scheme on purpose: the field must show it without the
    // scheme, and the address parsed from the field must still come out as https.
    getApp()->getCurrentServerConfig()->setUrl("http://" + address);
    ASSERT_NO_FATAL_FAILURE(makeScreens());
    LoginViewController& login = screen();

    EXPECT_EQ(login.serverUrl->text().toStdString(), address);
    EXPECT_EQ(login.originalServerValue(), address);
    EXPECT_EQ(login.username->text().toStdString(), getApp()->getCurrentServerConfig()->getRememberedUsername());
    EXPECT_EQ(login.parsedUrl(), "https://" + address);
    struct Step {
        const char* what;
        std::function<void()> act;
        QRect server;
        QRect form;
    };
    // The steps build on each other, each starting from the state the one before left. The form's
    // bottom edge stays at 230 while its top moves down by the server box's height: 25 + 205 when
    // collapsed, 52 + 178 with the box at 27, 103 + 127 with it at 78. A change to one box height
    // therefore needs the matching change to the form.
    const Step steps[] = {
        {"collapsed", [] {}, QRect(34, 28, 432, 0), QRect(10, 25, 477, 205)},
        // Typing the credentials leaves a collapsed box as it is.
        {"credentials typed", [&] { type(login.username, kEditor); type(login.password, kEditorPassword); },
         QRect(34, 28, 432, 0), QRect(10, 25, 477, 205)},
        {"opened", [&] { login.urlToggle->click(); }, QRect(34, 28, 432, 27), QRect(10, 52, 477, 178)},
        {"another server", [&] { type(login.serverUrl, "localhost:1/other"); }, QRect(34, 28, 432, 78),
         QRect(10, 103, 477, 127)},
        {"undone", [&] { login.undoServerChange(); }, QRect(34, 28, 432, 27), QRect(10, 52, 477, 178)},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_TRUE(framesSettle(step.server, step.form)) << step.what;
    }
    EXPECT_EQ(login.serverUrl->text().toStdString(), address);

    // The browse button's hover help hangs below the anchor (367, 5, 50, 20)
    // of the open, unchanged server box, measured up from its bottom.
    login.showHoverHelp();
    ASSERT_TRUE(login.hoverHelp->isVisible());
    // The anchor is measured from the bottom of a box 27 high, so its top becomes 27 - 5 - 20 = 2.
    const QRect anchor = LoginViewController::converted(QRect(367, 5, 50, 20), login.serverDetailsBox->height());
    EXPECT_EQ(anchor, QRect(367, 2, 50, 20));
    // QRect::bottom() is the last row inside the rectangle, here 2 + 20 - 1 = 21, so one is added
    // to get the first row below the anchor.
    EXPECT_EQ(login.hoverHelp->pos().y(), login.serverDetailsBox->mapToGlobal(QPoint(0, anchor.bottom() + 1)).y());
    EXPECT_EQ(login.hoverHelp->geometry().center().x(),
              login.serverDetailsBox->mapToGlobal(anchor.center()).x());
    login.hideHoverHelp();
    EXPECT_FALSE(login.hoverHelp->isVisible());

    // Cancel: nothing sent, the text stays; OK: the login goes out.
    auto alerts = Pontrel::AlertManager::instance();
    // This reaches the same loopback server through another spelling of its address. The screen
    // compares the text and treats it as a different server, while the requests still arrive where
    // the test counts them.
    const std::string other = "127.0.0.1:" + std::to_string(server.port()) + "/";
    type(login.serverUrl, other);
    type(login.password, kEditorPassword);
    const std::size_t before = server.requests().size();
    // The answer has to be set before the click, because the alert is raised and answered within
    // it. The first button goes on with the login and the one after it cancels.
    alerts->dismissNextWithButton = Pontrel::AlertManagerOSX::firstButtonResponse + 1;
    login.loginButton->click();
    EXPECT_EQ(server.requests().size(), before);
    EXPECT_EQ(login.serverUrl->text().toStdString(), other);
    EXPECT_EQ(login.originalServerValue(), address);
    EXPECT_TRUE(login.loginButton->isEnabled());
    EXPECT_FALSE(errorShown());

    alerts->dismissNextWithButton = Pontrel::AlertManagerOSX::firstButtonResponse;
    login.loginButton->click();
    // Cleared as soon as the click has returned, so that a later alert is not answered unseen with
    // the same button.
    alerts->dismissNextWithButton.reset();
    // Until the other server accepts the login, the configured one is still
    // the one whose documents the device holds.
    EXPECT_EQ(login.originalServerValue(), address);
    EXPECT_TRUE(login.shouldShowServerAlert());
    // This waits for a request to arrive, not for the login to end. It shows that the go-on answer
    // sent something where the cancel sent nothing.
    ASSERT_TRUE(pumpUntil([&] { return server.requests().size() > before; }));

    // The browse button opens the typed server over https; dismissing
    // asks the main window to hide the screen.
    login.openServerInSafariTapped();
    EXPECT_EQ(opener->opened, std::vector<std::string>{"https://" + other});
    ASSERT_TRUE(login.view()->isVisible());
    login.dismissLoginScreen();
    EXPECT_FALSE(login.view()->isVisible());
    EXPECT_FALSE(login.spinner->isVisibleTo(login.view()));
}

// Counts the change-server warnings while it lives, each answered with
// the button the test chose.
class ChangeServerWarnings {
public:
    ChangeServerWarnings() { arm(state_); }
    // The handler that is still waiting is not removed, only told to do nothing. It shares
    // ownership of the state, so it can read the flag after this object has gone.
    ~ChangeServerWarnings() { state_->live = false; }
    ChangeServerWarnings(const ChangeServerWarnings&) = delete;
    ChangeServerWarnings& operator=(const ChangeServerWarnings&) = delete;

    int count() const { return state_->count; }
    // The position is read when a box opens, so a new answer holds from the next warning on. Until
    // it is set, the first button is pressed, which goes on with the sign-in.
    void answerWith(int position) { state_->position = position; }

private:
    struct State {
        bool live = true;
        int count = 0;
        int position = 0;
    };
    static void arm(const std::shared_ptr<State>& state)
    {
        // The handler arms itself again after each box, which is how the count gets past one. Any
        // other message box opened meanwhile fails the title check, so this also notices boxes the
        // test did not expect.
        whenModalBoxOpens([state](QMessageBox& box) {
            if (!state->live) {
                return;
            }
            EXPECT_EQ(box.text().toStdString(), Pontrel::localized("osx.login.ChangeServerAlert.title"));
            ++state->count;
            clickBoxButton(box, state->position);
            arm(state);
        });
    }
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The warning depends on whose documents the device holds, not on what was typed last. The test
// therefore signs in with a wrong and a right address, first on an empty device and then on one
// that holds documents, and follows both the number of warnings and the configured server.
TEST_F(LoginScreenRunTest, OnlyASignInThatWouldReplaceTheDevicesDocumentsWarnsAndAFailedOneKeepsTheServer)
{
    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_NO_FATAL_FAILURE(makeScreens());
    LoginViewController& login = screen();
    ChangeServerWarnings warnings;
    const std::string address = hostAndPort(server.url());
    // Nothing listens there: the sign-in fails without an answer.
    const std::string wrong = "127.0.0.1:1/";
    const std::string other = "127.0.0.1:" + std::to_string(server.port()) + "/";
    // The expected frames depend on whether the change banner is up: it adds 51 points to the
    // server box (27 to 78) and moves the form down by the same amount (52 to 103).
    const auto serverFieldShown = [&] {
        return login.serverUrl->isVisibleTo(login.view()) && login.serverDetailsBox->isVisibleTo(login.view())
               && framesSettle(QRect(34, 28, 432, login.shouldShowServerAlert() ? 78 : 27),
                               login.shouldShowServerAlert() ? QRect(10, 103, 477, 127) : QRect(10, 52, 477, 178));
    };
    // The caller passes the counts as they stand before the attempt, and the wait ends when the
    // matching one grows. The four calls run through (0, 0), (1, 0), (1, 1) and (2, 1) failures
    // and successes, so adding a sign-in in between shifts the numbers of those after it.
    const auto signIn = [&](const std::string& at, int failuresBefore, int successesBefore, bool succeeds) {
        type(login.serverUrl, at);
        type(login.username, kEditor);
        type(login.password, kEditorPassword);
        login.loginButton->click();
        // Busy before any answer could have come back.
        EXPECT_FALSE(login.password->isEnabled());
        // A success counts once the session has settled in browsing, so
        // a logout after it finds no login still under way.
        return pumpUntil([&] {
            return succeeds ? host->successes > successesBefore && inBrowse() && !getApp()->isLoggingIn()
                            : host->failures > failuresBefore;
        }, 120s);
    };

    // Before any sign-in nothing is on the device: a wrong address, then
    // the right one, and no warning either time; the field stays in sight.
    ASSERT_TRUE(signIn(wrong, 0, 0, false));
    EXPECT_TRUE(serverFieldShown()) << "the address to correct went out of sight";
    EXPECT_FALSE(login.shouldShowServerAlert());
    ASSERT_TRUE(signIn(address, 1, 0, true));
    EXPECT_EQ(warnings.count(), 0);
    // The configured address is now the one that accepted the login; the failed attempt before it
    // left nothing behind.
    EXPECT_EQ(getApp()->getClientConfig()->getCurrentServerUrl(), ServerAddress::make(server.url())->toString());

    // Now the device holds this server's documents. A sign-in elsewhere is
    // warned of; once it failed, the configured server is still this one
    // and going back to it warns of nothing.
    ASSERT_NO_FATAL_FAILURE(logout());
    host->showLoginScreen();
    EXPECT_EQ(login.originalServerValue(), address);
    ASSERT_TRUE(signIn(wrong, 1, 1, false));
    EXPECT_EQ(warnings.count(), 1);
    EXPECT_EQ(getApp()->getClientConfig()->getCurrentServerUrl(), ServerAddress::make(server.url())->toString());
    EXPECT_EQ(login.originalServerValue(), address);
    EXPECT_TRUE(serverFieldShown());
    ASSERT_TRUE(signIn(address, 2, 1, true));
    // The count still stands at 1 although the field last held the wrong address: the comparison
    // is with the server that holds the documents.
    EXPECT_EQ(warnings.count(), 1) << "going back to the server that holds the documents was warned of";

    // Another server while the documents are here: warned of, and a
    // cancel sends nothing.
    ASSERT_NO_FATAL_FAILURE(logout());
    host->showLoginScreen();
    warnings.answerWith(1);
    // Only login requests are counted, so other traffic of the session cannot upset the comparison
    // after the cancel.
    const std::size_t before = countReceived("POST /device/authorization/login");
    type(login.serverUrl, other);
    EXPECT_TRUE(login.shouldShowServerAlert());
    type(login.password, kEditorPassword);
    // A click on a disabled button does nothing. Checking this first tells a form that is still
    // busy apart from a warning that failed to appear.
    ASSERT_TRUE(login.loginButton->isEnabled()) << getApp()->isLoggingIn();
    login.loginButton->click();
    EXPECT_EQ(warnings.count(), 2);
    EXPECT_EQ(countReceived("POST /device/authorization/login"), before);
    EXPECT_EQ(login.serverUrl->text().toStdString(), other);
}

TEST_F(LoginScreenRunTest, AnAutomaticLoginAtStartIsBusyWithoutShowingThePasswordAndItsRefusalEmptiesIt)
{
    // The server holds the login until the busy screen has been seen.
    const HeldLogins held = holdLogins();
    // A session left logged in with a password the server no longer takes;
    // the screens exist before the start-up logs in with it.
    ASSERT_NO_FATAL_FAILURE(startApplication(false, [&](ApplicationOSX& app) {
        // The callback runs before the start-up login, so both the stored credentials and the
        // screens have to be set up in it. Screens made after the start could miss the beginning
        // of the login.
        storeAutomaticLogin(app, "Stale-Password-1");
        makeScreens();
    }));
    // A fatal failure inside the callback only leaves the callback. This stops the test before it
    // uses screens that may not have been made.
    ASSERT_FALSE(HasFatalFailure());
    LoginViewController& login = screen();

    ASSERT_TRUE(pumpUntil([&] { return busy(); }, 30s));
    // The seven characters are a fixed filler and not the masked password, which has 16 here, so
    // not even its length shows.
    EXPECT_EQ(login.password->text(), "*******");

    held.release();
    ASSERT_NO_FATAL_FAILURE(refusedWithTheFormReady());
    EXPECT_EQ(host->successes, 0);
    // Exactly one login request also means that the refused password was not tried a second time.
    EXPECT_EQ(countReceived("POST /device/authorization/login"), 1u) << "the stored credentials reached the server";
}

TEST_F(LoginScreenRunTest, AWelcomeAddressThatIsNotWebOpensNothing)
{
    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_NO_FATAL_FAILURE(login());
    ASSERT_TRUE(pumpUntil([&] { return inBrowse(); }));
    ASSERT_NO_FATAL_FAILURE(makeScreens());
    struct Case {
        std::string stored;
        bool opens;
    };
    // The last row has its scheme in capitals, which must count as http, and it has to reach the
    // opener exactly as stored.
    const Case cases[] = {
        {server.url(), true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"HTTP://" + hostAndPort(server.url()), true},
    };
    for (const Case& c : cases) {
        getApp()->getCurrentServerConfig()->setUrl(c.stored);
        // The label and the button are refreshed from the configuration by this call. A refused
        // address is still displayed; only opening it is held back.
        host->welcome->setServerName();
        EXPECT_EQ(host->welcome->serverURLLabel->text().toStdString(), c.stored);
        opener->opened.clear();
        host->welcome->openInBrowserButton->click();
        EXPECT_EQ(opener->opened, c.opens ? std::vector<std::string>{c.stored} : std::vector<std::string>{}) << c.stored;
    }
    // Two of the four rows are refused, and each leaves one line in the log.
    EXPECT_EQ(log.matching("not an http or https address").size(), 2u);
}

TEST_F(LoginScreenRunTest, ASignInWithoutAnAnswerSaysWhyInPlainWordsAndLogsTheConnectionsOwnText)
{
    signInFailuresSayWhy(false);
}

// There are two ways for a page not to open, an opener that starts and ends with an error and one
// that cannot start at all. Both have to end in the same box, with the address ready to copy.
TEST_F(LoginScreenRunTest, APageNoBrowserCouldOpenIsToldWithItsAddressToCopy)
{
    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_NO_FATAL_FAILURE(login());
    ASSERT_TRUE(pumpUntil([&] { return inBrowse(); }));
    ASSERT_NO_FATAL_FAILURE(makeScreens());
    LoginViewController& login = screen();
    const std::string typed = hostAndPort(server.url());
    type(login.serverUrl, typed);
    struct Case {
        const char* what;
        int exitStatus;
        bool cannotStart;
        std::function<void()> press;
        std::string address;
    };
    const Case cases[] = {
        {"the server field's Open, the opener ending with a failure", 3, false,
         [&] { login.browseServerButton->click(); }, "https://" + typed},
        {"the welcome's Open in browser, no opener at all", 0, true,
         [&] { host->welcome->openInBrowserButton->click(); }, host->welcome->serverURL()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opener->opened.clear();
        opener->exitStatus = c.exitStatus;
        opener->cannotStart = c.cannotStart;
        // Emptied for each row, so that an address copied earlier cannot pass for this row's.
        QGuiApplication::clipboard()->clear();
        const std::string logged = "Could not open " + c.address + " in a browser";
        const std::size_t loggedBefore = log.matching(logged).size();
        std::string title;
        std::string details;
        bool shown = false;
        // The handler fills variables of this loop pass by reference, so the box has to be waited
        // for below before the pass ends. It is registered before the press, since the box may
        // open at any time after that.
        whenModalBoxOpens([&](QMessageBox& box) {
            title = box.text().toStdString();
            details = box.informativeText().toStdString();
            EXPECT_TRUE(box.textInteractionFlags() & Qt::TextSelectableByMouse);
            shown = true;
            // The copy button is found by its text, not its position. If it were missing, the
            // clipboard would stay empty and the comparison below would fail.
            for (QAbstractButton* button : box.buttons()) {
                if (button->text() == QString::fromUtf8(kPageNotOpenedCopyButton)) {
                    QTest::mouseClick(button, Qt::LeftButton);
                }
            }
        });
        c.press();
        EXPECT_EQ(opener->opened, std::vector<std::string>{c.address});
        ASSERT_TRUE(pumpUntil([&] { return shown; }, 30s));
        EXPECT_EQ(title, kPageNotOpenedTitle);
        EXPECT_NE(details.find(c.address), std::string::npos) << details;
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), c.address);
        // The log keeps growing over the test, so the line is counted against the number before
        // the press: one failure, one line.
        EXPECT_EQ(log.matching(logged).size(), loggedBefore + 1);
    }
}

TEST_F(LoginScreenRunTest, TheWelcomeSaysWhenTheServerIsOfflineAndItsReconnectBringsItBack)
{
    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_NO_FATAL_FAILURE(login());
    ASSERT_TRUE(pumpUntil([&] { return inBrowse(); }));
    ASSERT_NO_FATAL_FAILURE(makeScreens());
    WelcomeViewController& welcome = *host->welcome;
    const QString name = QString::fromStdString(getApp()->getCurrentServerConfig()->getName());
    const auto says = [&](const char* key) {
        return welcome.serverLabel->text() == QString::fromStdString(Pontrel::localized(key)).arg(name);
    };
    EXPECT_TRUE(says("osx.Welcome.server"));
    EXPECT_FALSE(welcome.showsOffline());
    EXPECT_FALSE(welcome.reconnectButton->isVisibleTo(welcome.view()));

    // The server stops: the session's next check finds it gone.
    server.stopListening();
    const ServerPtr session = getApp()->getServer();
    // Asking for the check directly spares the test the wait for the session's next one.
    session->getMiddlewareTokenController()->tryValidateOnline();
    // Both are waited for together, because the screen learns of the change from the session and
    // may follow it a little later.
    ASSERT_TRUE(pumpUntil([&] { return !session->isOnline() && welcome.showsOffline(); }));
    EXPECT_TRUE(says("osx.Welcome.offline")) << welcome.serverLabel->text().toStdString();
    EXPECT_TRUE(welcome.reconnectButton->isVisibleTo(welcome.view()));

    // Back: reconnecting asks for a sync, whose check finds the server.
    server.resumeListening();
    welcome.reconnectButton->click();
    ASSERT_TRUE(pumpUntil([&] { return session->isOnline() && !welcome.showsOffline(); }));
    EXPECT_TRUE(says("osx.Welcome.server"));
    EXPECT_FALSE(welcome.reconnectButton->isVisibleTo(welcome.view()));
}

} // namespace

namespace {

// The same screens on a private X server, each look saved as a picture.
using LoginScreenOnX11 = OnX11<LoginScreenRunTest>;

TEST_F(LoginScreenOnX11, TheIdleBusyAndErrorLooksAndTheWelcome)
{
    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_NO_FATAL_FAILURE(makeScreens());
    LoginViewController& login = screen();
    QWidget& view = *login.view();
    view.resize(640, 420);
    ASSERT_TRUE(pumpQtUntilExposed(view));
    ASSERT_TRUE(framesSettle(QRect(34, 28, 432, 27), QRect(10, 52, 477, 178)));
    EXPECT_FALSE(grabTestPng(view, "login-idle").empty());

    type(login.serverUrl, "docs.example.invalid/other");
    type(login.username, kEditor);
    login.attemptLogin();
    EXPECT_FALSE(grabTestPng(view, "login-busy").empty());
    login.resetLoginScreen();
    // The server box is folded and its move waited for before the error is shown, so that the
    // picture does not catch the form halfway.
    login.hideTogglePanel();
    ASSERT_TRUE(framesSettle(QRect(34, 28, 432, 0), QRect(10, 25, 477, 205)));
    login.showError("The user name or password is not correct.");
    EXPECT_FALSE(grabTestPng(view, "login-error").empty());

    QWidget& welcome = *host->welcome->view();
    welcome.resize(640, 420);
    welcome.show();
    ASSERT_TRUE(pumpQtUntilExposed(welcome));
    EXPECT_FALSE(grabTestPng(welcome, "welcome").empty());
}

// Measures the banner in three states: freshly changed, with an error line taking up room in the
// shortened form, and in a larger window. The refused sign-in is the tightest of them, as the form
// has only 127 points of height left.
TEST_F(LoginScreenOnX11, TheChangedServerBannerFitsBeforeAndAfterARefusedSignIn)
{
    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_NO_FATAL_FAILURE(login());
    ASSERT_TRUE(pumpUntil([&] { return inBrowse(); }));
    ASSERT_NO_FATAL_FAILURE(logout());
    ASSERT_NO_FATAL_FAILURE(makeScreens());
    LoginViewController& login = screen();
    QWidget& view = *login.view();
    view.resize(640, 420);
    ASSERT_TRUE(pumpQtUntilExposed(view));
    const QRect serverBox(34, 28, 432, 78);
    const QRect formBox(10, 103, 477, 127);

    // Collapsed, the toggle still draws as a button: a frame around its
    // face, not a caption on the panel.
    const QImage toggle = login.urlToggle->grab().toImage();
    const int row = toggle.height() / 2;
    // The middle row is compared at the left edge with the face three pixels in. Two columns are
    // tried, because the outermost one may lie outside the drawn frame and look like the face.
    EXPECT_TRUE(toggle.pixel(0, row) != toggle.pixel(3, row) || toggle.pixel(1, row) != toggle.pixel(3, row))
        << "the server toggle draws as plain text";
    EXPECT_FALSE(grabTestPng(view, "login-server-collapsed").empty());

    login.urlToggle->click();
    // Nothing listens there: the sign-in fails without an answer.
    type(login.serverUrl, "127.0.0.1:1/");
    ASSERT_TRUE(framesSettle(serverBox, formBox));
    // The geometry is only meaningful once the boxes have come to rest, so each check before the
    // resize follows a settled frame.
    ASSERT_NO_FATAL_FAILURE(expectTheBannerFits());
    EXPECT_FALSE(grabTestPng(view, "login-server-changed").empty());

    type(login.username, kEditor);
    type(login.password, kEditorPassword);
    auto alerts = Pontrel::AlertManager::instance();
    alerts->dismissNextWithButton = Pontrel::AlertManagerOSX::firstButtonResponse;
    const int before = host->failures;
    login.loginButton->click();
    alerts->dismissNextWithButton.reset();
    ASSERT_TRUE(pumpUntil([&] { return host->failures > before; }, 120s));
    ASSERT_TRUE(errorShown());
    ASSERT_TRUE(framesSettle(serverBox, formBox));
    ASSERT_NO_FATAL_FAILURE(expectTheBannerFits());
    EXPECT_FALSE(grabTestPng(view, "login-server-changed-refused").empty());

    view.resize(1024, 768);
    ASSERT_TRUE(pumpUntil([&] { return view.size() == QSize(1024, 768); }));
    ASSERT_NO_FATAL_FAILURE(expectTheBannerFits());
    EXPECT_FALSE(grabTestPng(view, "login-server-changed-refused-1024").empty());
}

TEST_F(LoginScreenOnX11, TheSignInErrorsAsTheUserSeesThem)
{
    signInFailuresSayWhy(true);
}

TEST_F(LoginScreenOnX11, TheOfflineWelcomeAndThePageThatCouldNotBeOpened)
{
    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_NO_FATAL_FAILURE(login());
    ASSERT_TRUE(pumpUntil([&] { return inBrowse(); }));
    ASSERT_NO_FATAL_FAILURE(makeScreens());
    WelcomeViewController& controller = *host->welcome;
    QWidget& welcome = *controller.view();
    welcome.resize(640, 420);
    welcome.show();
    ASSERT_TRUE(pumpQtUntilExposed(welcome));
    server.stopListening();
    const ServerPtr session = getApp()->getServer();
    session->getMiddlewareTokenController()->tryValidateOnline();
    ASSERT_TRUE(pumpUntil([&] { return controller.showsOffline(); }));
    EXPECT_FALSE(grabTestPng(welcome, "welcome-offline").empty());

    opener->cannotStart = true;
    bool shown = false;
    whenModalBoxOpens([&](QMessageBox& box) {
        // The box is grabbed from inside its own handler, so it must have been painted first;
        // otherwise the picture could be blank.
        EXPECT_TRUE(pumpQtUntilExposed(box));
        EXPECT_FALSE(grabTestPng(box, "page-not-opened").empty());
        shown = true;
        // Closing the box ends its modal loop. The flag is set before this, so the wait below can
        // end once control returns to it.
        QTest::mouseClick(box.button(QMessageBox::Close), Qt::LeftButton);
    });
    controller.openInBrowserButton->click();
    ASSERT_TRUE(pumpUntil([&] { return shown; }, 30s));
    server.resumeListening();
}

} // namespace
