// The preferences window over the running application: the account, tenant
// and demonstration layout of the server current at each showing, and the
// automatic sync switch stored in that server's configuration.

#include "OSX/VelmorDocsOSX/ApplicationRuns/Screens/tests/ScreenRunTest.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/WebAddress.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/PreferencesWindowController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/DrawnViews.h"

#include "Halvik/Platform/BundleInfo.h"
#include "Pontrel/ModelExtensions/Forms/Localized.h"

#include <QtGui/QAction>
#include <QtGui/QActionGroup>
#include <QtGui/QWindow>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolBar>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;

const std::string kSecondUser = "qa.reviewer";
const std::string kSecondPassword = "Lantern-Quarry-2207";

class PreferencesRunTest : public ScreenRunTest {
protected:
    // An accepted login call is not yet a finished one, so the browse state and the data store are
    // awaited too. The current server's configuration is read by the tests after this point.
    void loginAs(const std::string& user, const std::string& password)
    {
        ASSERT_TRUE(getApp()->login(user, password, ServerAddress::make(server.url())));
        ASSERT_TRUE(pumpUntil([&] { return inBrowse() && getApp()->getDataStore(); }));
    }

    // The layout's own frames and visibility, before any showing.
    struct Look {
        QRect frame;
        bool shown;
    };
    // The map is keyed by the widgets themselves, so it is of use only while this controller
    // lives. Two such maps from the same controller can be compared widget by widget.
    std::map<QWidget*, Look> layoutOf(PreferencesWindowController& prefs)
    {
        std::map<QWidget*, Look> looks;
        for (QWidget* view : std::initializer_list<QWidget*>{prefs.serverName, prefs.serverURL, prefs.userName,
                                                              prefs.tenantName, prefs.loggedInAsSection,
                                                              prefs.versionSection}) {
            // isHidden tells whether the widget itself was hidden. isVisible would also be false
            // for a widget whose window is not shown yet or whose page is not the current one.
            looks[view] = {view->geometry(), !view->isHidden()};
        }
        return looks;
    }

    // Loads the configuration anew, so a change made only in memory is not seen. A missing file or
    // an unknown server also gives false, which is why a test first asserts true before it expects
    // false.
    static bool storedScheduledSync(const std::string& url)
    {
        const ClientConfigPtr stored = ClientConfig::load();
        const ServerConfigPtr config = stored ? stored->getServerConfig(url) : ServerConfigPtr();
        return config && config->isScheduledSyncEnabled();
    }
};

TEST_F(PreferencesRunTest, EachShowingReflectsTheCurrentServerAndTheSwitchWritesItsConfiguration)
{
    model.addUser(kSecondUser, kSecondPassword);
    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_NO_FATAL_FAILURE(loginAs(kEditor, kEditorPassword));
    const ServerConfigPtr first = getApp()->getCurrentServerConfig();
    // Both values are set before the showing, since the window takes them up when it is shown.
    first->setDemoConfig(true);
    first->setTenantName("");

    PreferencesWindowController prefs;
    prefs.setWorkspaceOpener(opener);
    // Asks for the window before any showing, so that the frames recorded next are the layout's
    // own and not yet moved.
    ASSERT_TRUE(prefs.window(true));
    const auto original = layoutOf(prefs);
    prefs.showWindow();

    // No tenant, a demonstration server.
    EXPECT_TRUE(prefs.demoServer());
    EXPECT_EQ(prefs.tabs->currentIndex(), 0);
    EXPECT_TRUE(prefs.pages->actions().front()->isChecked());
    EXPECT_TRUE(prefs.tenantName->isHidden());
    // With the tenant line hidden, the user name moves 8 down and keeps its x and size: a frame at
    // y 40 would end at y 48. The server name does the same for the hidden address.
    EXPECT_EQ(prefs.userName->geometry(), original.at(prefs.userName).frame.translated(0, 8));
    EXPECT_TRUE(prefs.serverURL->isHidden());
    EXPECT_EQ(prefs.serverName->geometry(), original.at(prefs.serverName).frame.translated(0, 8));
    EXPECT_TRUE(prefs.loggedInAsSection->isHidden());
    const QRect version = original.at(prefs.versionSection).frame;
    // The version section takes the room of the hidden section: it moves up by its own height and
    // to the left edge. At y 120 with height 40, it would end at y 80.
    EXPECT_EQ(prefs.versionSection->geometry(), QRect(0, version.y() - version.height(), version.width(), version.height()));
    EXPECT_EQ(prefs.serverName->text().toStdString(), getApp()->getServer()->getName());
    EXPECT_EQ(prefs.appVersion->text().toStdString(),
              QString::fromStdString(Pontrel::localized("osx.prefs.version.format"))
                  .arg(QString::fromStdString(getApp()->getDeviceInfo()->getApplicationVersion()))
                  .toStdString());
    EXPECT_EQ(prefs.appBuild->text().toStdString(),
              QString::fromStdString(Pontrel::localized("osx.build.display"))
                  .arg(QString::fromStdString(*Halvik::BundleInfo::main().string("BUILD_NUMBER_DISPLAY")))
                  .toStdString());
    // A percent sign left in the text would be a placeholder that no argument filled.
    EXPECT_EQ(prefs.appBuild->text().indexOf("%"), -1);

    // The switch: off in the configuration as read again from disk.
    ASSERT_TRUE(prefs.autoUpdateButton->isChecked());
    // Shows that the stored entry exists and is on, so the false after the click comes from the
    // switch and not from a missing entry.
    ASSERT_TRUE(storedScheduledSync(first->getUrl()));
    prefs.autoUpdateButton->click();
    EXPECT_FALSE(getApp()->getServer()->isScheduledSyncEnabled());
    EXPECT_FALSE(storedScheduledSync(first->getUrl()));

    // Another account with a tenant, no demonstration: all of it shows, the
    // lines in their own places, and the switch is that server's.
    ASSERT_NO_FATAL_FAILURE(logout());
    ASSERT_NO_FATAL_FAILURE(loginAs(kSecondUser, kSecondPassword));
    const ServerConfigPtr second = getApp()->getCurrentServerConfig();
    second->setDemoConfig(false);
    second->setTenantName("Finance");
    second->setUserDisplayName("Quinn Reviewer");
    // The same controller is shown a second time, so this showing must undo the shifts and the
    // hiding of the first. Shifts added to the present frame instead of the original would show in
    // the loop below.
    prefs.showWindow();
    EXPECT_FALSE(prefs.demoServer());
    EXPECT_EQ(prefs.userName->text(), "Quinn Reviewer");
    EXPECT_EQ(prefs.tenantName->text(), "Finance");
    EXPECT_EQ(prefs.serverURL->text().toStdString(), second->getUrl());
    EXPECT_EQ(prefs.autoUpdateButton->isChecked(), getApp()->getServer()->isScheduledSyncEnabled());
    for (const auto& [view, look] : layoutOf(prefs)) {
        EXPECT_EQ(look.frame, original.at(view).frame) << view->metaObject()->className();
        EXPECT_EQ(look.shown, original.at(view).shown) << view->metaObject()->className();
    }
    prefs.infoTapped();
    EXPECT_EQ(prefs.tabs->currentWidget(), prefs.serverTabView);
}

TEST_F(PreferencesRunTest, ManageOpensOnlyAWebAddress)
{
    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_NO_FATAL_FAILURE(loginAs(kEditor, kEditorPassword));
    PreferencesWindowController prefs;
    prefs.setWorkspaceOpener(opener);
    const ServerConfigPtr config = getApp()->getCurrentServerConfig();
    // A copy taken before the loop overwrites the configured address. It comes last in the list,
    // so the configuration ends with its real value again.
    const std::string address = config->getUrl();
    for (const std::string& stored : {std::string("file:///home"), std::string("ftp://127.0.0.1/"), address}) {
        config->setUrl(stored);
        prefs.showWindow();
        opener->opened.clear();
        prefs.manageServer->click();
        // The two other schemes must leave the opener uncalled, and the server's own address must
        // reach it exactly once. The list is cleared in each round so that the rounds do not mix.
        EXPECT_EQ(opener->opened, stored == address ? std::vector<std::string>{address} : std::vector<std::string>{})
            << stored;
    }
    // One line for each of the two refused addresses; the accepted one adds none.
    EXPECT_EQ(log.matching("not an http or https address").size(), 2u);
}

TEST_F(PreferencesRunTest, ManageWithoutABrowserSaysThePageCouldNotBeOpenedAndShowsItsAddress)
{
    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_NO_FATAL_FAILURE(loginAs(kEditor, kEditorPassword));
    PreferencesWindowController prefs;
    prefs.setWorkspaceOpener(opener);
    prefs.showWindow();
    const std::string address = getApp()->getCurrentServerConfig()->getUrl();
    // The desktop's opener ran and found no browser to start.
    opener->exitStatus = 3;
    std::string title;
    std::string details;
    // Set up before the click, so that it is in place when the box appears. The texts are copied
    // inside the callback, while the box still exists.
    answerModalBox(0, [&](QMessageBox& box) {
        title = box.text().toStdString();
        details = box.informativeText().toStdString();
    });
    prefs.manageServer->click();
    // The opener was called and its promise fulfilled with status 3, not rejected, so this covers
    // an opener that ran and failed, not one that could not start.
    EXPECT_EQ(opener->opened, std::vector<std::string>{address});
    // The title is filled only by the callback, so a text in it means the box was shown and
    // answered.
    ASSERT_TRUE(pumpUntil([&] { return !title.empty(); }, 30s));
    EXPECT_EQ(title, kPageNotOpenedTitle);
    EXPECT_NE(details.find(address), std::string::npos) << details;
    EXPECT_EQ(log.matching("the desktop's opener ended with status 3").size(), 1u);
}

// Both pages on a private X server.
using PreferencesOnX11 = OnX11<PreferencesRunTest>;

TEST_F(PreferencesOnX11, BothPagesInARealWindow)
{
    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_NO_FATAL_FAILURE(loginAs(kEditor, kEditorPassword));
    getApp()->getCurrentServerConfig()->setTenantName("Finance");
    getApp()->getCurrentServerConfig()->setUserDisplayName("Quinn Editor");
    PreferencesWindowController prefs;
    prefs.showWindow();
    QMainWindow& window = *prefs.window();
    // The window must be exposed before it is grabbed, or the picture could be taken before
    // anything is drawn.
    ASSERT_TRUE(pumpQtUntilExposed(window));
    EXPECT_FALSE(grabTestPng(window, "preferences-sync").empty());
    // The last toolbar action switches to the information page, so the second picture shows the
    // other page of the same window. Both checks ask only that a picture was made; its content is
    // not compared.
    prefs.pages->actions().back()->trigger();
    EXPECT_FALSE(grabTestPng(window, "preferences-info").empty());
}

} // namespace
