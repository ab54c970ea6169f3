// The session's journeys through the real window: the first sign-in with
// its certificate prompt and first sync as the sync strip shows it, lock
// and unlock, logout and a second sign-in in the same process, a refused
// password, a wrong server address, the server going away and coming back
// while the window is open, a quit and a new start, and the document left
// being edited by a lock offered again at the next sign-in.

#include "OSX/VelmorDocsOSX/ApplicationRuns/Journeys/tests/JourneyTest.h"

#include "Keldar/Server/EditingManager.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/Qt/ScratchXdgTree.h"

#include <QtWidgets/QProgressBar>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;

// The first run of a journey over two runs: the child process of the test
// is told the server to sign in to here.
const char* const kFirstRunServer = "VELMOR_JOURNEY_FIRST_RUN_SERVER";

// An address where nothing answers: the port refuses connections.
const std::string kNoServerAddress = "127.0.0.1:1";

// The signed-in parts of the window, all hidden behind the login screen.
bool panesHidden(const MainWindowController& window)
{
    return window.toolBar->isHidden() && window.leftMenuView->isHidden() && window.splitView->isHidden()
           && window.footerView->isHidden();
}

bool isChangeServerWarning(const SeenBox& box)
{
    return box.text == Pontrel::localized("osx.login.ChangeServerAlert.title");
}

TEST_F(Journey, SignsInAcceptsTheCertificateAndSyncsFirst)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    LoginViewController& login = loginScreen();
    // A first start: the placeholder address, its box open.
    EXPECT_EQ(login.serverUrl->text().toStdString(), LoginViewController::defaultServerUrl());
    EXPECT_TRUE(login.serverUrl->isVisible());
    ASSERT_TRUE(waitFor([&] { return loginScreenShown(); }));
    screenshot("first-start-login-screen");

    // The first sync's documents wait at the server, so its progress is
    // seen before it ends.
    tree.files.closeGate();
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_EQ(certificatePrompts(), 1u) << ::testing::PrintToString(boxes);
    EXPECT_FALSE(boxes.front().informativeText.empty()) << "the prompt says what it asks";
    EXPECT_TRUE(waitFor([&] { return mainWindow().window()->isActiveWindow(); }, 10s))
        << "the answered prompt left no window active";
    EXPECT_EQ(getApp()->getCurrentServerConfig()->getName(), DemoSampleTree::ServerName);
    EXPECT_EQ(mainWindow().welcomeViewController->serverLabel->text().toStdString(),
              QString::fromStdString(Pontrel::localized("osx.Welcome.server"))
                  .arg(QString::fromStdString(DemoSampleTree::ServerName))
                  .toStdString());

    // Syncing: the images spin, the bar and the stage's name show.
    SyncStatusViewController& strip = syncStrip();
    ASSERT_TRUE(waitFor([&] { return inDocumentData(); }, 120s))
        << "in progress " << (sync() && sync()->isSyncInProgress()) << ", taking requests "
        << (sync() && sync()->canRequestSync()) << ", stage \"" << stripText() << "\", files asked for "
        << ::testing::PrintToString(tree.files.requestOrder());
    ASSERT_TRUE(waitFor([&] { return stripSpinning() && !strip.progressDisplay->isHidden() && !stripText().empty(); }));
    EXPECT_GT(strip.progressValue(), 0.0);
    EXPECT_LE(strip.progressValue(), 1.0);
    screenshot("first-sync-in-progress");

    // The button during the document data asks for one more sync after this.
    const std::size_t lists = listsBegun();
    const std::size_t ended = syncRunsEnded();
    QTest::mouseClick(strip.syncButton, Qt::LeftButton);
    EXPECT_TRUE(inDocumentData()) << "no second sync was started beside it";
    tree.files.openGate();
    // The first sync's online part ended before its documents' data: the
    // follow-up is the next to end.
    ASSERT_TRUE(waitFor([&] { return listsBegun() > lists && syncRunsEnded() > ended && syncIdle(); }, 120s))
        << "the follow-up sync did not run";
    EXPECT_EQ(listsBegun(), lists + 1);

    // Idle: the images still, the bar hidden, the last stage's name kept.
    ASSERT_TRUE(waitFor([&] { return stripIdle(); }));
    EXPECT_FALSE(stripText().empty());
    EXPECT_NE(stripText(), "Failed");
    screenshot("first-sync-idle");

    // The synced library is on the device and in the left menu; the server
    // saw the device acknowledge its documents.
    EXPECT_TRUE(waitForRow(leftMenu(), DemoSampleTree::LibraryName).isValid());
    EXPECT_TRUE(getApp()->getDataStore());

    // The button while idle starts a sync at once.
    const std::size_t before = listsBegun();
    const std::size_t endedBefore = syncRunsEnded();
    QTest::mouseClick(strip.syncButton, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return syncRunsEnded() > endedBefore && syncIdle() && stripIdle(); }, 120s));
    EXPECT_EQ(listsBegun(), before + 1);
    EXPECT_EQ(certificatePrompts(), 1u) << "the accepted certificate is not asked about again";
    screenshot("signed-in-idle");
}

TEST_F(Journey, LocksTheWindowAndUnlocksItWithThePassword)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(syncEnded());
    ASSERT_TRUE(waitForRow(leftMenu(), DemoSampleTree::LibraryName).isValid());
    screenshot("signed-in");
    const std::size_t logouts = demoRequests("GET", DeviceApiModel::LogoutPath);
    const std::size_t downloads = documentBodiesServed();

    // Nothing is being edited: the lock asks nothing and signs out.
    QTest::mouseClick(mainWindow().lockButton.data(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return loginScreenShown() && machineStates()[0] == 2 && !mainWindow().dataStoreInitialised; }));
    EXPECT_TRUE(panesHidden(mainWindow()));
    EXPECT_TRUE(mainWindow().isShowingHomeScreen());
    LoginViewController& login = loginScreen();
    EXPECT_TRUE(login.password->text().isEmpty());
    EXPECT_TRUE(login.loginButton->isEnabled());
    EXPECT_FALSE(login.errors->isVisible());
    EXPECT_EQ(login.serverUrl->text().toStdString(), demoAddress());
    EXPECT_EQ(certificatePrompts(), boxes.size()) << "only the certificate was asked about: "
                                                  << ::testing::PrintToString(boxes);
    EXPECT_TRUE(waitFor([&] { return demoRequests("GET", DeviceApiModel::LogoutPath) > logouts; }))
        << "the server did not hear of the sign-out";
    screenshot("locked");

    // The password unlocks it: the same account, its documents still on the
    // device, no warning about them.
    ASSERT_NO_FATAL_FAILURE(signIn());
    EXPECT_EQ(certificatePrompts(), boxes.size()) << ::testing::PrintToString(boxes);
    ASSERT_TRUE(waitForRow(leftMenu(), DemoSampleTree::LibraryName).isValid());
    ASSERT_NO_FATAL_FAILURE(syncEnded(2));
    EXPECT_EQ(documentBodiesServed(), downloads) << "the device's documents were fetched again";
    // The strip follows the sync's end on its own poll.
    EXPECT_TRUE(waitFor([&] { return stripIdle(); }));
    screenshot("unlocked");
}

TEST_F(Journey, SignsOutAndInAgainAndBrowsesInTheSecondSession)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    // What the path bar shows with nothing chosen (its home crumb).
    const int homePath = pathBar()->pathSize();
    const auto browseTheLibrary = [&](const std::string& step) {
        ASSERT_TRUE(clickRow(leftMenu(), DemoSampleTree::LibraryName));
        ASSERT_TRUE(waitFor([&] { return browserColumn(0) && !rowTexts(browserColumn(0)).empty(); }))
            << "the library's documents are not listed";
        EXPECT_FALSE(mainWindow().isShowingHomeScreen());
        screenshot(step);
    };
    for (int session = 1; session <= 2; ++session) {
        SCOPED_TRACE(session);
        ASSERT_NO_FATAL_FAILURE(signIn());
        ASSERT_NO_FATAL_FAILURE(syncEnded(static_cast<std::size_t>(session)));
        ASSERT_NO_FATAL_FAILURE(browseTheLibrary("session-" + std::to_string(session) + "-library"));
        const std::vector<std::string> listed = rowTexts(browserColumn(0));

        // The outline lists the same documents.
        QTest::mouseClick(mainWindow().viewTypeSegment->button(1), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return outline()->isVisible() && rowTexts(outline()) == listed; }))
            << ::testing::PrintToString(rowTexts(outline())) << " against " << ::testing::PrintToString(listed);
        screenshot("session-" + std::to_string(session) + "-outline");
        QTest::mouseClick(mainWindow().viewTypeSegment->button(0), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return browser()->isVisible(); }));

        QTest::mouseClick(mainWindow().lockButton.data(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return loginScreenShown() && machineStates()[0] == 2; }));
        EXPECT_TRUE(panesHidden(mainWindow()));
        // Signed out, the views hold nothing of the session.
        EXPECT_TRUE(rowTexts(leftMenu()).empty()) << ::testing::PrintToString(rowTexts(leftMenu()));
        EXPECT_EQ(pathBar()->pathSize(), homePath);
        screenshot("session-" + std::to_string(session) + "-signed-out");
    }
    EXPECT_EQ(loginRequests(), 2u);
    EXPECT_EQ(certificatePrompts(), boxes.size()) << ::testing::PrintToString(boxes);
}

TEST_F(Journey, AWrongPasswordIsRefusedAndTheRightOneSignsIn)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(submitSignIn(kJourneyUser, "Wrong-Password-7", demoAddress()));
    LoginViewController& login = loginScreen();
    ASSERT_TRUE(waitFor([&] { return !failures().empty() && login.errors->isVisible(); }));
    const std::string failure = failures().back();
    EXPECT_EQ(failure.rfind("AUTHENTICATION_FAILED", 0), 0u) << failure;
    EXPECT_EQ(login.errors->text().toStdString(), failure.substr(failure.find(": ") + 2));
    EXPECT_FALSE(login.errors->text().isEmpty());
    EXPECT_TRUE(login.password->text().isEmpty());
    EXPECT_EQ(login.username->text().toStdString(), kJourneyUser);
    EXPECT_TRUE(login.loginButton->isEnabled() && login.username->isEnabled() && login.password->isEnabled());
    EXPECT_TRUE(loginScreenShown());
    EXPECT_TRUE(panesHidden(mainWindow()));
    EXPECT_FALSE(getApp()->getDataStore());
    EXPECT_EQ(loginRequests(), 1u);
    screenshot("wrong-password");

    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(syncEnded());
    EXPECT_EQ(loginRequests(), 2u);
    EXPECT_TRUE(std::none_of(boxes.begin(), boxes.end(), isChangeServerWarning)) << ::testing::PrintToString(boxes);
    screenshot("signed-in");
}

TEST_F(Journey, AWrongServerAddressKeepsTheConfiguredServerAndWarnsOnlyBeforeReplacingTheDevicesData)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    LoginViewController& login = loginScreen();
    const auto failsAt = [&](std::size_t count) {
        return waitFor([&] { return failures().size() >= count && login.errors->isVisible(); });
    };

    // Before any sign-in there is nothing on the device to replace: a
    // wrong address fails with no warning, and the right one after it asks
    // nothing either.
    ASSERT_NO_FATAL_FAILURE(submitSignIn(kJourneyUser, kJourneyPassword, kNoServerAddress));
    ASSERT_TRUE(failsAt(1));
    EXPECT_FALSE(login.errors->text().isEmpty());
    EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
    screenshot("first-start-wrong-address");
    ASSERT_NO_FATAL_FAILURE(signIn());
    EXPECT_TRUE(std::none_of(boxes.begin(), boxes.end(), isChangeServerWarning)) << ::testing::PrintToString(boxes);
    ASSERT_NO_FATAL_FAILURE(syncEnded());
    const std::string configured = getApp()->getCurrentServerConfig()->getUrl();
    const std::size_t downloads = documentBodiesServed();

    QTest::mouseClick(mainWindow().lockButton.data(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return loginScreenShown() && machineStates()[0] == 2; }));

    // Another server would replace the device's documents: asked first.
    // Cancel sends nothing.
    const std::size_t boxesBefore = boxes.size();
    boxAnswer = [](const SeenBox& box) { return isChangeServerWarning(box) ? 1 : 0; };
    ASSERT_NO_FATAL_FAILURE(submitSignIn(kJourneyUser, kJourneyPassword, kNoServerAddress));
    ASSERT_TRUE(waitFor([&] { return boxes.size() > boxesBefore && login.loginButton->isEnabled(); }));
    EXPECT_TRUE(isChangeServerWarning(boxes.back())) << boxes.back();
    EXPECT_FALSE(boxes.back().informativeText.empty());
    EXPECT_EQ(login.serverUrl->text().toStdString(), kNoServerAddress) << "the typed address stays";
    EXPECT_EQ(failures().size(), 1u);
    EXPECT_EQ(getApp()->getCurrentServerConfig()->getUrl(), configured);

    // OK tries it; it fails, and the configured server is still the one
    // that last signed in.
    boxAnswer = [](const SeenBox&) { return 0; };
    QTest::mouseClick(login.loginButton, Qt::LeftButton);
    ASSERT_TRUE(failsAt(2));
    EXPECT_TRUE(isChangeServerWarning(boxes.back())) << boxes.back();
    EXPECT_FALSE(login.errors->text().isEmpty());
    EXPECT_EQ(getApp()->getCurrentServerConfig()->getUrl(), configured);
    screenshot("wrong-address-after-a-sign-in");

    // Back to the server that signed in last: no warning, and its
    // documents are still on the device.
    const std::size_t boxesAfter = boxes.size();
    ASSERT_NO_FATAL_FAILURE(signIn());
    EXPECT_TRUE(std::none_of(boxes.begin() + static_cast<std::ptrdiff_t>(boxesAfter), boxes.end(),
                             isChangeServerWarning))
        << ::testing::PrintToString(boxes);
    ASSERT_TRUE(waitForRow(leftMenu(), DemoSampleTree::LibraryName).isValid());
    ASSERT_NO_FATAL_FAILURE(syncEnded(2));
    EXPECT_EQ(documentBodiesServed(), downloads) << "the device's documents were fetched again";
    EXPECT_EQ(getApp()->getCurrentServerConfig()->getUrl(), configured);
    screenshot("signed-in-again");
}

TEST_F(Journey, TheServerGoesAwayAndComesBackWhileTheWindowIsOpen)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(syncEnded());
    ASSERT_TRUE(waitFor([&] { return stripIdle(); }));
    SyncStatusViewController& strip = syncStrip();

    // Down: the user's sync finds no server and the strip goes offline.
    demoServer.stopListening();
    QTest::mouseClick(strip.syncButton, Qt::LeftButton);
    // The sync is given up (no end of an online sync is announced) and the
    // session goes offline.
    ASSERT_TRUE(waitFor([&] { return !getApp()->getServer()->isOnline() && stripOffline(); }, 120s))
        << "online " << getApp()->getServer()->isOnline() << ", strip \"" << stripText() << "\"";
    EXPECT_FALSE(getApp()->getServer()->isOnline());
    screenshot("server-down-offline");

    // The device's documents are still there to browse.
    ASSERT_TRUE(clickRow(leftMenu(), DemoSampleTree::LibraryName));
    ASSERT_TRUE(waitFor([&] { return browserColumn(0) && !rowTexts(browserColumn(0)).empty(); }));
    screenshot("server-down-browsing");

    // The offline look's dialog: "Try to Connect" while the server is down
    // leaves it offline.
    auto* reconnect = strip.offlineView->findChild<QPushButton*>();
    ASSERT_TRUE(reconnect);
    std::size_t seen = boxes.size();
    boxAnswer = [](const SeenBox& box) { return box.text == "Offline Mode" ? 0 : 1; };
    QTest::mouseClick(reconnect, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return boxes.size() > seen; }));
    EXPECT_EQ(boxes.back().text, "Offline Mode");
    EXPECT_EQ(boxes.back().buttons, (std::vector<std::string>{"Try to Connect", "OK"}));
    ASSERT_TRUE(waitFor([&] { return syncIdle(); }, 120s));
    EXPECT_TRUE(stripOffline());

    // Up again: "Try to Connect" brings the online look back.
    demoServer.resumeListening();
    seen = boxes.size();
    QTest::mouseClick(reconnect, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return boxes.size() > seen; }));
    ASSERT_TRUE(waitFor([&] { return getApp()->getServer()->isOnline() && !stripOffline() && syncIdle() && stripIdle(); },
                        120s));
    screenshot("server-back-online");
}

TEST_F(Journey, ADocumentLeftBeingEditedByALockIsOfferedAtTheNextSignIn)
{
    // The desktop's editor for text records each file it is given.
    ScratchXdgTree desktop;
    const boost::filesystem::path received = home.folder / "editor-received";
    const boost::filesystem::path editor = desktop.root() / "velmor-editor";
    writeFile(editor, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + received.string() + "\"\n");
    boost::filesystem::permissions(editor, boost::filesystem::owner_all);
    desktop.setDefaultApplication("text/plain", "velmor-editor", editor);
    const auto editorRuns = [&] {
        const std::string lines = boost::filesystem::exists(received) ? readFile(received) : std::string();
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n'));
    };

    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(syncEnded());

    // A synced document of the library, opened in the editor.
    ASSERT_TRUE(clickRow(leftMenu(), DemoSampleTree::LibraryName));
    ASSERT_TRUE(waitFor([&] { return browserColumn(0) && !rowTexts(browserColumn(0)).empty(); }));
    std::string document;
    for (const std::string& row : rowTexts(browserColumn(0))) {
        if (document.empty() && row.size() > 4 && row.compare(row.size() - 4, 4, ".txt") == 0) {
            document = row;
        }
    }
    ASSERT_FALSE(document.empty()) << ::testing::PrintToString(rowTexts(browserColumn(0)));
    ASSERT_TRUE(clickRow(browserColumn(0), document));
    ASSERT_TRUE(waitFor([&] { return menuAction(MenuCommand::openExternally)->isEnabled(); }))
        << "Open in Another Application is off for " << document;
    ASSERT_TRUE(chooseFromMenuBar(MenuCommand::openExternally));
    ASSERT_TRUE(waitFor([&] { return editorRuns() == 1; })) << "the editor was not given the document";
    const std::string copy = readFile(received).substr(0, readFile(received).find('\n'));
    const auto editing = [] { return getApp()->getDataStore()->getEditingManager(); };
    ASSERT_TRUE(waitFor([&] { return editing()->getDocumentEditCount() == 1; }));
    screenshot("document-being-edited");

    // The lock asks, and Continue signs out with the copy kept.
    const std::size_t seen = boxes.size();
    boxAnswer = [](const SeenBox& box) {
        return box.text == Pontrel::localized("kvq.edit.logout.title") || isCertificatePrompt(box) ? 0 : 1;
    };
    QTest::mouseClick(mainWindow().lockButton.data(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return loginScreenShown() && machineStates()[0] == 2; }));
    ASSERT_EQ(boxes.size(), seen + 1) << ::testing::PrintToString(boxes);
    EXPECT_EQ(boxes.back().text, Pontrel::localized("kvq.edit.logout.title"));
    EXPECT_EQ(boxes.back().informativeText,
              QString::fromStdString(Pontrel::localized("kvq.edit.logout.message")).arg(1).toStdString());
    EXPECT_TRUE(boost::filesystem::exists(copy)) << copy;
    screenshot("locked-with-a-document-being-edited");

    // The next sign-in offers it; Recover opens it in the editor again.
    boxAnswer = [](const SeenBox& box) {
        return box.text == Pontrel::localized("kvq.reattach.title") || isCertificatePrompt(box) ? 0 : 1;
    };
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_TRUE(waitFor([&] { return editorRuns() == 2; })) << "not opened again; boxes: "
                                                            << ::testing::PrintToString(boxes);
    const auto offered = std::find_if(boxes.begin() + static_cast<std::ptrdiff_t>(seen + 1), boxes.end(),
                                      [](const SeenBox& box) { return box.text == Pontrel::localized("kvq.reattach.title"); });
    ASSERT_NE(offered, boxes.end()) << ::testing::PrintToString(boxes);
    EXPECT_EQ(offered->informativeText,
              QString::fromStdString(Pontrel::localized("kvq.reattach.prompt")).arg(QString::fromStdString(document)).toStdString());
    EXPECT_EQ(offered->buttons, (std::vector<std::string>{Pontrel::localized("osx.recover"), Pontrel::localized("osx.forget")}));
    EXPECT_TRUE(boost::filesystem::exists(copy));
    EXPECT_EQ(editing()->getDocumentEditCount(), 1);
    EXPECT_TRUE(editing()->getUnattachedDocuments().empty());
    screenshot("document-recovered");
}

TEST_F(Journey, QuitsAndStartsAgainSignedInOfflineWithItsDocuments)
{
    // The child's part, the program's first run: signed in and synced, then
    // quit with the quit key as the user quits it.
    if (const char* url = std::getenv(kFirstRunServer)) {
        const auto end = [&](const char* line, int status) {
            std::printf("%s\n", line);
            std::fflush(stdout);
            std::_Exit(HasFailure() ? 5 : status);
        };
        launch();
        if (!HasFatalFailure()) {
            signIn(kJourneyUser, kJourneyPassword, hostAndPort(url));
        }
        if (!HasFatalFailure()) {
            syncEnded();
        }
        if (HasFatalFailure()) {
            end("no session", 3);
        }
        MainWindow& window = *mainWindow().window();
        window.activateWindow();
        waitFor([&] { return window.isActiveWindow(); }, 10s);
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == &window ? focus : &window, Qt::Key_Q, Qt::ControlModifier);
        if (!delegate->shutdownCalled && !delegate->quitRequested()) {
            end("the quit key asked nothing", 4);
        }
        if (!waitFor([&] { return delegate->quitRequested(); })) {
            end("the quit was held", 4);
        }
        // What Qt's loop runs as it ends (the test runs no exec).
        delegate->applicationWillTerminate();
        end("quit", 0);
    }
    if (!keyringAvailable()) {
        GTEST_SKIP() << "no keyring for the program's credentials: " << keyring->unavailableReason();
    }

    ChildProcessOptions options;
    options.environment = {std::string(kRunsParentHome) + "=" + home.folder.path().string(),
                           std::string(kFirstRunServer) + "=" + demoServer.url()};
    options.errorFile = (home.folder / "first-run-stderr").string();
    options.timeLimit = std::chrono::seconds(300);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const ChildProcessRun first = runChildProcess(
        {boost::filesystem::read_symlink("/proc/self/exe").string(),
         std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()},
        options);
    ASSERT_EQ(first.exitCode, 0) << ::testing::PrintToString(first.lines) << readFile(home.folder / "first-run-stderr");
    ASSERT_NE(std::find(first.lines.begin(), first.lines.end(), "quit"), first.lines.end());
    ASSERT_EQ(loginRequests(), 1u);
    const std::size_t served = documentBodiesServed();
    ASSERT_GT(served, 0u);

    // The second run, with the server down: the login screen knows the
    // server and the user, the password signs in offline.
    demoServer.stopListening();
    ASSERT_NO_FATAL_FAILURE(launch());
    LoginViewController& login = loginScreen();
    ASSERT_TRUE(waitFor([&] { return loginScreenShown(); }));
    EXPECT_EQ(login.serverUrl->text().toStdString(), demoAddress());
    EXPECT_EQ(login.username->text().toStdString(), kJourneyUser);
    screenshot("second-start-login-screen");
    {
        const ServerConfigPtr config = getApp()->getCurrentServerConfig();
        ASSERT_TRUE(config);
        // What an offline sign-in needs of the first run: the server's policy
        // and version known, the offline credentials kept.
        EXPECT_FALSE(config->getServerVersion().empty());
        EXPECT_TRUE(!config->getSecurityPolicyEtag().empty() || config->getSecurityPolicy()->isServerPolicy());
        EXPECT_TRUE(getApp()->getStoredCredentials()->hasOfflineCredentials(config));
    }
    ASSERT_NO_FATAL_FAILURE(signIn());
    EXPECT_FALSE(getApp()->getServer()->isOnline());
    ASSERT_TRUE(waitFor([&] { return stripOffline(); }));

    // The documents of the first run are still on the device.
    ASSERT_TRUE(clickRow(leftMenu(), DemoSampleTree::LibraryName));
    ASSERT_TRUE(waitFor([&] { return browserColumn(0) && !rowTexts(browserColumn(0)).empty(); })) << [&] {
        screenshot("library-never-listed");
        return listingState(browser());
    }();
    screenshot("signed-in-offline");

    // The server back: "Try to Connect" brings the session online, and the
    // documents are not fetched again.
    demoServer.resumeListening();
    auto* reconnect = syncStrip().offlineView->findChild<QPushButton*>();
    ASSERT_TRUE(reconnect);
    boxAnswer = [](const SeenBox& box) { return box.text == "Offline Mode" || isCertificatePrompt(box) ? 0 : 1; };
    QTest::mouseClick(reconnect, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return getApp()->getServer()->isOnline() && !stripOffline() && syncIdle(); }, 120s));
    EXPECT_EQ(documentBodiesServed(), served);
    screenshot("back-online");
}

} // namespace
