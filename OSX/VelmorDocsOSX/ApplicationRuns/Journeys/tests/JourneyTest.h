#pragma once
// Journey: a user's journey through the program's real main window. The
// window is the one the program makes (its application delegate's launch,
// menus and certificate prompt) on a private X server, over the application
// as the program runs it, against an in-process loopback server that serves
// the demonstration account (DemoSampleTree) with a self-signed certificate.
// The test drives the widgets with real key and mouse events and checks what
// a user sees and what the server holds. One test per process (the
// application starts once per process).
//
// What a test has:
//   launch()                        the program's launch; the window shown at 1024x768
//   signIn(user, password[, url])   types into the login fields, clicks the button,
//                                   answers the certificate prompt, waits for the
//                                   signed-in window (submitSignIn: no wait)
//   syncEnded(runs)                 in the browse state with that many syncs over
//   mainWindow()                    the MainWindowController
//   leftMenu(), browser(), browserColumn(n), outline(), pathBar(), syncStrip(),
//   searchField(), menuAction(command)
//   sync(), syncIdle(), inDocumentData(), listsBegun(), stripSpinning(),
//   stripIdle(), stripOffline(), stripText()
//   rowTexts(view), findRow(view, text), clickRow(view, text),
//   rightClickRow(view, text) -> the QMenu shown, menuItems(menu),
//   triggerMenuItem(menu, text), chooseFromMenuBar(command)
//   boxes                           every modal box seen (title, text, buttons),
//                                   answered by boxAnswer (default: continue at a
//                                   certificate prompt; any other box is a failure,
//                                   answered with its last button)
//   waitFor(condition[, timeout])   turns the loops until it holds (60 s)
//   pressEscapeIn(window)           Escape once the window is the one in use
//   screenshot("step")              <build>/journey-screenshots/<Test>/<NN>-step.png
//   shotOf("step")                  the same of a widget a step hands over
//   demoServer, tree                the server and what it holds (its models);
//   demoRequests(method, path), loginRequests(), documentBodiesServed()
//
// Threads: the test's (main, GUI) thread only.

#include "OSX/VelmorDocsOSX/ApplicationRuns/Screens/tests/ScreenRunTest.h"
#include "OSX/VelmorDocsOSX/ITPathbar/ITPathbar.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Delegate/QVAppDelegate.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Delegate/QVMenuBar.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemTreeDataSource.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/BrowserViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/LeftMenuViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/MainWindowController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/OutlineViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/SyncStatusViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/LeftMenuOutlineView.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/MainSplitView.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/QVBrowser.h"

#include "Pontrel/ModelExtensions/Forms/Localized.h"
#include "TestSupport/Keyring/PrivateKeyringSession.h"
#include "TestSupport/Loopback/DemoSampleTree.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QAction>
#include <QtGui/QContextMenuEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace VelmorTest {

inline const std::string kJourneyUser = "demo";
inline const std::string kJourneyPassword = "Lantern-Orchard-5512";

// A modal box as the user saw it.
struct SeenBox {
    std::string title;
    std::string text;
    std::string informativeText;
    std::vector<std::string> buttons;
};

struct MenuItem {
    std::string text;
    bool enabled = false;
    bool operator==(const MenuItem& other) const { return text == other.text && enabled == other.enabled; }
};

inline std::ostream& operator<<(std::ostream& out, const MenuItem& item)
{
    return out << '"' << item.text << '"' << (item.enabled ? "" : " (off)");
}

inline std::ostream& operator<<(std::ostream& out, const SeenBox& box)
{
    out << "[" << box.title << " | " << box.text << " | " << box.informativeText << " |";
    for (const std::string& button : box.buttons) {
        out << " " << button;
    }
    return out << "]";
}

// A click on the row as a user makes it, scrolled into view first.
inline void clickIndex(QAbstractItemView* view, const QModelIndex& index)
{
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(index).center());
}

// The browser's column listing the parent's children, once shown.
inline QAbstractItemView* columnOf(QVBrowser* browser, const QModelIndex& parent)
{
    QAbstractItemView* found = nullptr;
    pumpQtUntil(
        [&] {
            found = nullptr;
            for (QAbstractItemView* view : browser->columns()) {
                if (view->rootIndex() == parent && view->isVisible()) {
                    found = view;
                }
            }
            return found != nullptr;
        },
        std::chrono::seconds(60));
    return found;
}

// What the browser's place stands at, for a wait on its rows that failed.
inline std::string listingState(QVBrowser* browser)
{
    NodeItemTreeDataSource* source = browser ? browser->dataSource() : nullptr;
    const auto root = source ? source->rootItem() : nullptr;
    if (!root) {
        return "no place";
    }
    return root->title() + ": loading " + std::to_string(root->isLoadingChildren()) + ", children "
           + std::to_string(root->numberOfChildren()) + ", failed " + std::to_string(root->browseRequestFailed())
           + ", loading shown " + std::to_string(browser->showsLoadingDisplay()) + ", empty shown "
           + std::to_string(browser->showsEmptyDisplay());
}

class JourneyRun : public ScreenRunTest {
protected:
    // The demonstration server's certificate is its own, as a server a user
    // first meets is: the sign-in asks about it.
    JourneyRun() { demoServer.setCertificateKind(CertificateKind::SelfSigned); }

    ~JourneyRun() override
    {
        if (boxWatch_) {
            boxWatch_->stop();
            delete boxWatch_;
        }
        // The server outlives the session's last exchanges, none held.
        tree.files.openGate();
        demoServer.resumeListening();
        if (ApplicationOSX* const app = application()) {
            if (const auto sync = app->getServer() ? app->getSyncController() : nullptr) {
                pumpQtUntil([&] { return !sync->isSyncInProgress(); }, std::chrono::seconds(60));
            }
            drainNamedQueues(std::chrono::seconds(30));
        }
        if (delegate) {
            if (MainWindowController* window = delegate->mainWindowController()) {
                window->selectionChanged = nullptr;
            }
        }
        delegate.reset();
        for (const CapturedCoreLine& line : log.lines()) {
            EXPECT_EQ(line.message.find(kJourneyPassword), std::string::npos) << line.message;
        }
    }

    // The program's launch (its delegate's two steps, the core started
    // between them), the window shown at 1024x768 and active. `beforeStart`
    // runs after the core's init, before its start.
    void launch(const std::function<void(ApplicationOSX&)>& beforeStart = {})
    {
        registerRecordedWorkflows();
        auto& app = dynamic_cast<ApplicationOSX&>(*getApp());
        app.setupForTesting();
        delegate = std::make_unique<QVAppDelegate>(app);
        delegate->suppressUpdateChecks = true;
        delegate->urlOpener = [this](const QUrl& url) {
            opened.push_back(url.toString().toStdString());
            return true;
        };
        watchBoxes();
        delegate->applicationWillFinishLaunching();
        ASSERT_TRUE(delegate->mainWindowController());
        useTheKeyring(app);
        if (beforeStart) {
            beforeStart(app);
        }
        delegate->applicationDidFinishLaunching();
        ASSERT_TRUE(app.isStarted());
        MainWindow& shown = *mainWindow().window();
        shown.resize(1024, 768);
        ASSERT_TRUE(pumpQtUntilExposed(shown));
        ASSERT_TRUE(waitFor([&] { return shown.size() == QSize(1024, 768); }, std::chrono::seconds(10)));
        shown.activateWindow();
        ASSERT_TRUE(waitFor([&] { return shown.isActiveWindow(); }, std::chrono::seconds(10)));
    }

    virtual void useTheKeyring(ApplicationOSX&) {}

    MainWindowController& mainWindow() const { return *delegate->mainWindowController(); }
    LoginViewController& loginScreen() const { return *mainWindow().loginViewController; }
    LeftMenuOutlineView* leftMenu() const { return mainWindow().leftMenuViewController->outlineView(); }
    QVBrowser* browser() const { return mainWindow().browseViewController->browser(); }
    // The browser's column at the position (left to right), or null.
    QAbstractItemView* browserColumn(std::size_t position) const
    {
        const std::vector<QAbstractItemView*> shown = browser()->columns();
        return position < shown.size() ? shown[position] : nullptr;
    }
    QTreeView* outline() const { return mainWindow().outlineViewController->outlineView(); }
    ITPathbar* pathBar() const { return mainWindow().pathBar; }
    SyncStatusViewController& syncStrip() const { return *mainWindow().syncStatusViewController; }
    QLineEdit* searchField() const { return mainWindow().searchField; }
    QAction* menuAction(MenuCommand command) const { return delegate->menuBar()->action(command); }

    // The login overlay covers the window, its slide ended.
    bool loginScreenShown() const
    {
        QWidget* view = loginScreen().view();
        return view->parentWidget() == mainWindow().loginView && mainWindow().loginView->isVisible()
               && view->pos() == QPoint(0, 0) && view->isVisible();
    }
    // Signed in as the window shows it: the overlay gone, the panes shown,
    // the views attached to the store.
    bool signedInWindowShown() const
    {
        const MainWindowController& window = mainWindow();
        return window.isAtLoggedInState() && window.dataStoreInitialised && window.leftMenuView->isVisible()
               && window.splitView->isVisible() && window.footerView->isVisible();
    }

    std::string demoAddress() const { return hostAndPort(demoServer.url()); }

    // Types into a field as a user does: a click into it, all selected, the
    // text typed over it.
    static void typeInto(QLineEdit* field, const std::string& text)
    {
        QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(field->width() - 4, field->height() / 2));
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, QString::fromStdString(text));
    }

    // The login screen filled and its button clicked; the server field is
    // opened first when the address differs from what it holds.
    void submitSignIn(const std::string& user, const std::string& password, const std::string& address)
    {
        ASSERT_TRUE(waitFor([&] { return loginScreenShown(); })) << "the login screen is not shown";
        LoginViewController& login = loginScreen();
        ASSERT_TRUE(waitFor([&] { return login.loginButton->isEnabled(); }));
        if (login.serverUrl->text().toStdString() != address) {
            if (!login.serverUrl->isVisible()) {
                QTest::mouseClick(login.urlToggle, Qt::LeftButton);
                ASSERT_TRUE(waitFor([&] { return login.serverUrl->isVisible(); }, std::chrono::seconds(10)));
            }
            typeInto(login.serverUrl, address);
        }
        typeInto(login.username, user);
        typeInto(login.password, password);
        QTest::mouseClick(login.loginButton, Qt::LeftButton);
    }

    // A sign-in through the login screen to the demo server (or another
    // address), waiting until the signed-in window shows.
    void signIn(const std::string& user = kJourneyUser, const std::string& password = kJourneyPassword,
                const std::string& address = {})
    {
        ASSERT_NO_FATAL_FAILURE(submitSignIn(user, password, address.empty() ? demoAddress() : address));
        ASSERT_TRUE(waitFor([&] { return signedInWindowShown() && inBrowse(); }))
            << "not signed in; failures: " << ::testing::PrintToString(failures())
            << " boxes: " << ::testing::PrintToString(boxes);
    }

    // In the browse state with a sync over (the first, after a sign-in).
    void syncEnded(std::size_t runs = 1)
    {
        ASSERT_TRUE(waitFor(
            [&] {
                const auto sync = getApp()->getServer() ? getApp()->getSyncController() : nullptr;
                return syncRunsEnded() >= runs && sync && !sync->isSyncInProgress();
            },
            std::chrono::seconds(120)));
    }

    // The sync strip and the sync controller behind it.
    boost::shared_ptr<SyncController> sync() const
    {
        const auto controller = getApp()->getServer() ? getApp()->getSyncController() : nullptr;
        return controller ? controller->getHandle() : nullptr;
    }
    bool syncIdle() const
    {
        const auto controller = sync();
        return controller && !controller->isSyncRequestedOrInProgress();
    }
    // Running and taking requests: the documents' data being fetched.
    bool inDocumentData() const
    {
        const auto controller = sync();
        return controller && controller->isSyncInProgress() && controller->canRequestSync();
    }
    // Change lists begun at the server (first pages asked for) so far.
    std::size_t listsBegun() const
    {
        const std::vector<std::string> pages = tree.nodes.pageRequests();
        return static_cast<std::size_t>(std::count(pages.begin(), pages.end(), "true"));
    }
    bool stripSpinning() const
    {
        SyncStatusViewController& strip = syncStrip();
        return strip.isAnimating() && strip.spin() && strip.spin()->state() == QAbstractAnimation::Running;
    }
    // The strip's online idle look: still images, no bar, the online view.
    bool stripIdle() const
    {
        SyncStatusViewController& strip = syncStrip();
        return !stripSpinning() && strip.progressDisplay->isHidden() && !strip.onlineView->isHidden()
               && strip.offlineView->isHidden();
    }
    bool stripOffline() const
    {
        SyncStatusViewController& strip = syncStrip();
        return strip.onlineView->isHidden() && !strip.offlineView->isHidden();
    }
    std::string stripText() const { return syncStrip().syncStatusText->text().toStdString(); }

    // Requests the demo server received with this "METHOD path" (query
    // left out).
    std::size_t demoRequests(const std::string& method, const std::string& path) const
    {
        std::size_t count = 0;
        for (const RecordedRequest& request : demoServer.requests()) {
            count += request.method == method && request.target.substr(0, request.target.find('?')) == path ? 1 : 0;
        }
        return count;
    }
    // Document bodies the server sent (answers of 200), all documents.
    std::size_t documentBodiesServed() const
    {
        std::vector<std::int64_t> ids = tree.files.requestOrder();
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        std::size_t count = 0;
        for (const std::int64_t id : ids) {
            const std::vector<int> answers = tree.files.answers(id);
            count += static_cast<std::size_t>(std::count(answers.begin(), answers.end(), 200));
        }
        return count;
    }
    std::size_t loginRequests() const { return demoRequests("POST", DeviceApiModel::LoginPath); }

    static bool waitFor(const std::function<bool()>& condition,
                        std::chrono::milliseconds timeout = std::chrono::seconds(60))
    {
        return pumpQtUntil(condition, timeout);
    }

    // Rows.

    // The texts of the rows the view shows at its root (a tree view: the
    // expanded rows below them too, indented by two blanks a level).
    static std::vector<std::string> rowTexts(QAbstractItemView* view)
    {
        std::vector<std::string> texts;
        if (!view || !view->model()) {
            return texts;
        }
        const auto* tree = qobject_cast<QTreeView*>(view);
        std::function<void(const QModelIndex&, const std::string&)> walk = [&](const QModelIndex& parent,
                                                                               const std::string& indent) {
            for (int row = 0; row < view->model()->rowCount(parent); ++row) {
                const QModelIndex index = view->model()->index(row, 0, parent);
                texts.push_back(indent + index.data().toString().toStdString());
                if (tree && tree->isExpanded(index)) {
                    walk(index, indent + "  ");
                }
            }
        };
        walk(view->rootIndex(), "");
        return texts;
    }

    // The row reading the text (first column) below the view's root, in any
    // expanded level; invalid when none does.
    static QModelIndex findRow(QAbstractItemView* view, const std::string& text)
    {
        if (!view || !view->model()) {
            return {};
        }
        const auto* tree = qobject_cast<QTreeView*>(view);
        std::function<QModelIndex(const QModelIndex&)> walk = [&](const QModelIndex& parent) -> QModelIndex {
            for (int row = 0; row < view->model()->rowCount(parent); ++row) {
                const QModelIndex index = view->model()->index(row, 0, parent);
                if (index.data().toString().toStdString() == text) {
                    return index;
                }
                if (tree && tree->isExpanded(index)) {
                    if (const QModelIndex below = walk(index); below.isValid()) {
                        return below;
                    }
                }
            }
            return {};
        };
        return walk(view->rootIndex());
    }

    // The row once the view shows it (scrolled to), or a failure.
    static QModelIndex waitForRow(QAbstractItemView* view, const std::string& text)
    {
        QModelIndex found;
        EXPECT_TRUE(waitFor([&] { return (found = findRow(view, text)).isValid(); }))
            << "no row \"" << text << "\" in " << ::testing::PrintToString(rowTexts(view));
        if (found.isValid()) {
            view->scrollTo(found);
        }
        return found;
    }

    static QPoint rowCentre(QAbstractItemView* view, const QModelIndex& index)
    {
        return view->visualRect(index).center();
    }

    // A left click on the row; false when it is not there.
    static bool clickRow(QAbstractItemView* view, const std::string& text)
    {
        const QModelIndex index = waitForRow(view, text);
        if (!index.isValid()) {
            return false;
        }
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(view, index));
        return true;
    }

    // A right click on the row, as the desktop delivers it (the press, the
    // release, the context-menu event at the pointer); the menu it shows,
    // or null.
    static QMenu* rightClickRow(QAbstractItemView* view, const std::string& text)
    {
        const QModelIndex index = waitForRow(view, text);
        if (!index.isValid()) {
            return nullptr;
        }
        const QPoint at = rowCentre(view, index);
        QWidget* viewport = view->viewport();
        QTest::mousePress(viewport, Qt::RightButton, Qt::NoModifier, at);
        QTest::mouseRelease(viewport, Qt::RightButton, Qt::NoModifier, at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        QMenu* menu = nullptr;
        waitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; },
                std::chrono::seconds(10));
        return menu;
    }

    // The menu's items (separators left out) with their states.
    static std::vector<MenuItem> menuItems(QMenu* menu)
    {
        std::vector<MenuItem> items;
        if (!menu) {
            return items;
        }
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator() && action->isVisible()) {
                items.push_back({QString(action->text()).remove(QLatin1Char('&')).toStdString(), action->isEnabled()});
            }
        }
        return items;
    }

    // A click on the menu's item of that text; false when it is not there
    // or off.
    static bool triggerMenuItem(QMenu* menu, const std::string& text)
    {
        if (!menu) {
            return false;
        }
        for (QAction* action : menu->actions()) {
            if (QString(action->text()).remove(QLatin1Char('&')).toStdString() == text && action->isEnabled()) {
                const QRect at = menu->actionGeometry(action);
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at.center());
                return true;
            }
        }
        return false;
    }

    // The menu bar's item chosen as a user does: a click on its menu's
    // title, then on the item; false when the item is not there or off.
    bool chooseFromMenuBar(MenuCommand command)
    {
        QAction* item = menuAction(command);
        QMenuBar* bar = delegate->menuBar()->bar();
        if (!item || !bar) {
            return false;
        }
        for (QAction* title : bar->actions()) {
            QMenu* menu = title->menu();
            if (!menu || !menu->actions().contains(item)) {
                continue;
            }
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(title).center());
            if (!waitFor([&] { return menu->isVisible(); }, std::chrono::seconds(10))) {
                return false;
            }
            if (!item->isEnabled()) {
                menu->close();
                return false;
            }
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
            return true;
        }
        return false;
    }

    // Boxes.

    // How a box is answered: the position of the button to click.
    std::function<int(const SeenBox&)> boxAnswer = [](const SeenBox& box) -> int {
        if (box.text == Pontrel::localized("trustManager_identity_cannot_verify")) {
            return 0;
        }
        ADD_FAILURE() << "a box nobody expected: " << box;
        return static_cast<int>(box.buttons.size()) - 1;
    };
    static bool isCertificatePrompt(const SeenBox& box)
    {
        return box.text == Pontrel::localized("trustManager_identity_cannot_verify");
    }
    std::size_t certificatePrompts() const
    {
        return static_cast<std::size_t>(std::count_if(boxes.begin(), boxes.end(), isCertificatePrompt));
    }

    // Screenshots: the window (or a box) as the screen shows it.
    std::string screenshot(const std::string& step) { return screenshotOf(*mainWindow().window(), step); }

    // Escape as a user presses it: in the window in use. The window's close
    // keys are its shortcuts, which a key sent before it is active misses.
    void pressEscapeIn(QWidget& window)
    {
        ASSERT_TRUE(waitFor([&] { return window.isActiveWindow(); }, std::chrono::seconds(10)))
            << "the window never came into use";
        QTest::keyClick(&window, Qt::Key_Escape);
    }
    // A picture of whatever widget a step hands over (a dialog as it opens).
    std::function<void(QWidget&)> shotOf(const std::string& step)
    {
        return [this, step](QWidget& widget) { screenshotOf(widget, step); };
    }
    std::string screenshotOf(QWidget& widget, const std::string& step)
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const char* build = std::getenv("VELMOR_BINARY_DIR");
        const QString folder = QDir(QString::fromLocal8Bit(build ? build : "."))
                                   .filePath(QStringLiteral("journey-screenshots/") + QString::fromUtf8(test->name()));
        if (!QDir().mkpath(folder)) {
            ADD_FAILURE() << "no folder " << folder.toStdString();
            return {};
        }
        char number[8];
        std::snprintf(number, sizeof number, "%02d-", ++shots_);
        const QString path = QDir(folder).filePath(QString::fromLatin1(number) + QString::fromStdString(step)
                                                   + QStringLiteral(".png"));
        // What is painted once the events before it have been handled.
        QApplication::processEvents();
        const bool saved = widget.grab().toImage().save(path, "PNG");
        EXPECT_TRUE(saved) << path.toStdString();
        return saved ? path.toStdString() : std::string();
    }

    std::unique_ptr<QVAppDelegate> delegate;
    std::vector<std::string> opened;
    std::vector<SeenBox> boxes;

    TempDir demoFolder;
    LoopbackServer demoServer{demoFolder.path(), LoopbackServer::Options{std::chrono::seconds(900)}};
    DemoSampleTree tree{demoServer, kJourneyUser, kJourneyPassword, InstallID::sharedInstance().getDevicePart()};

private:
    // Every modal box is seen, grabbed and answered by boxAnswer, from
    // inside its own loop.
    void watchBoxes()
    {
        boxWatch_ = new QTimer();
        QObject::connect(boxWatch_, &QTimer::timeout, boxWatch_, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box == answering_ || !box->isVisible()) {
                return;
            }
            answering_ = box;
            SeenBox seen{box->windowTitle().toStdString(), box->text().toStdString(),
                         box->informativeText().toStdString(), {}};
            for (QAbstractButton* button : box->buttons()) {
                seen.buttons.push_back(button->text().remove(QLatin1Char('&')).toStdString());
            }
            boxes.push_back(seen);
            screenshotOf(*box, "box");
            const int position = boxAnswer(seen);
            if (position < 0) {
                box->done(0);
            } else {
                clickBoxButton(*box, position);
            }
        });
        boxWatch_->start(20);
    }

    QTimer* boxWatch_ = nullptr;
    QPointer<QMessageBox> answering_;
    int shots_ = 0;
};

// The session bus and keyring the program keeps its credentials in, made
// before anything of the process talks to the bus. A journey's child run
// (the first of two program runs over the same folders) uses its parent's,
// named by the environment it inherits.
struct JourneyKeyringFirst {
    JourneyKeyringFirst()
    {
        if (!std::getenv(kRunsParentHome)) {
            keyring.emplace();
        }
    }
    std::optional<PrivateKeyringSession> keyring;
};

// The journeys run on a private X server, started before the application
// and ended by its own process id after it.
class Journey : protected JourneyKeyringFirst, public OnX11<JourneyRun> {
protected:
    // The credential store the program uses, on the test's keyring; the
    // stand-in of the testing set-up where no keyring could be started.
    void useTheKeyring(ApplicationOSX& app) override
    {
        if (!keyring || keyring->unavailableReason().empty()) {
            app.setStoredCredentials(StoredCredentials::make());
        }
    }
    bool keyringAvailable() const { return !keyring || keyring->unavailableReason().empty(); }
};

} // namespace VelmorTest
