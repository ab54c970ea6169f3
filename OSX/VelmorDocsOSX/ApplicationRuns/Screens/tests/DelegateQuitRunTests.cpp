// The windowed program's quit over the running application: asked while
// nobody is signed in it goes at once; asked during a sync the server holds
// it waits, with the shut-down noted, until the sync ends, and then shuts
// the data store down before the core stops.

#include "OSX/VelmorDocsOSX/ApplicationRuns/Screens/tests/ScreenRunTest.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Delegate/QVAppDelegate.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/MainWindowController.h"

#include <algorithm>

namespace {

using namespace VelmorTest;

using DelegateQuitRunTest = ScreenRunTest;

// Counts log lines, not occurrences: a message holding the text twice adds one, and the text may
// stand anywhere in it.
std::size_t linesWith(const CoreLogCapture& log, const std::string& text)
{
    // One local container supplies both iterators below; begin and end must not come from two
    // separate calls.
    const auto lines = log.lines();
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const CapturedCoreLine& line) {
        return line.message.find(text) != std::string::npos;
    }));
}

TEST_F(DelegateQuitRunTest, AQuitDuringASyncWaitsForItsEndAndThenShutsTheStoreDownOnce)
{
    ASSERT_NO_FATAL_FAILURE(startApplication());
    auto& app = dynamic_cast<ApplicationOSX&>(*getApp());
    QVAppDelegate delegate(app);
    delegate.suppressUpdateChecks = true;
    delegate.applicationWillFinishLaunching();

    // Nobody signed in: nothing holds the quit.
    EXPECT_TRUE(delegate.applicationShouldTerminate());
    // The flag has to be still false after the quit that went at once, or the later check that it
    // is true would prove nothing about the second quit.
    EXPECT_FALSE(delegate.shutdownCalled);

    // The gate closes before the login, so that the sync following it cannot finish before the
    // quit is asked.
    files.closeGate();
    ASSERT_NO_FATAL_FAILURE(login());
    ASSERT_TRUE(pumpUntil([&] { return inBrowse(); }, std::chrono::seconds(60)));
    // The store must be open as well as the sync running: with a store not yet available, the
    // later waits for it to close would be met at once.
    ASSERT_TRUE(pumpUntil(
        [&] {
            const auto sync = app.getSyncController();
            return sync && sync->isSyncInProgress() && session() && session()->isDataStoreAvailable();
        },
        std::chrono::seconds(60)));
    // Kept so that the checks below ask this same session about its store, whatever session()
    // returns once the quit proceeds.
    const ServerPtr held = session();

    // False holds the quit back for now; the flag on the next line records that it was asked.
    EXPECT_FALSE(delegate.applicationShouldTerminate());
    EXPECT_TRUE(delegate.shutdownCalled);
    // The quit waits for the sync: the store stays open meanwhile.
    ASSERT_FALSE(pumpUntil([&] { return !held->isDataStoreAvailable(); }, std::chrono::seconds(2)));
    EXPECT_EQ(linesWith(log, "VelmorDocs terminating..."), 0u);

    files.openGate();
    ASSERT_TRUE(pumpUntil([&] { return !held->isDataStoreAvailable(); }, std::chrono::seconds(120)));
    const auto sync = app.getSyncController();
    EXPECT_TRUE(!sync || !sync->isSyncInProgress());
    // What Qt's loop runs as it ends, here by hand (the test runs no exec).
    delegate.applicationWillTerminate();
    // The second call must add nothing: the count below stays at 1, where a repeated termination
    // would give 2.
    delegate.applicationWillTerminate();
    EXPECT_EQ(linesWith(log, "VelmorDocs terminating..."), 1u);
    EXPECT_FALSE(boost::filesystem::exists(DataPaths::getNonsecureFilePath()));
}

TEST_F(DelegateQuitRunTest, CtrlQInTheWindowAsksTheSameCheckAndWaitsForTheSync)
{
    ASSERT_NO_FATAL_FAILURE(startApplication());
    auto& app = dynamic_cast<ApplicationOSX&>(*getApp());
    QVAppDelegate delegate(app);
    delegate.suppressUpdateChecks = true;
    delegate.applicationWillFinishLaunching();
    QWidget& window = *delegate.mainWindowController()->window();

    files.closeGate();
    ASSERT_NO_FATAL_FAILURE(login());
    ASSERT_TRUE(pumpUntil([&] { return inBrowse(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(pumpUntil(
        [&] {
            const auto sync = app.getSyncController();
            return sync && sync->isSyncInProgress() && session() && session()->isDataStoreAvailable();
        },
        std::chrono::seconds(60)));
    const ServerPtr held = session();

    delegate.mainWindowController()->showWindow();
    // A key press reaches the window's shortcuts only while the window is active, so it is shown,
    // exposed and activated before the key is sent.
    ASSERT_TRUE(pumpQtUntilExposed(window));
    window.activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return window.isActiveWindow(); }, std::chrono::seconds(10)));
    QWidget* focus = QApplication::focusWidget();
    // With no widget in focus focusWidget() is null, and the key goes to the window itself.
    QTest::keyClick(focus ? focus : &window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(delegate.shutdownCalled) << "the quit key did not ask the quit check";
    // The two flags differ while the sync is held: the quit has been asked, but not yet let
    // through.
    EXPECT_FALSE(delegate.quitRequested());
    // The wait is expected to time out: events are handled for two seconds, giving a premature
    // shut-down time to show.
    ASSERT_FALSE(pumpUntil([&] { return !held->isDataStoreAvailable(); }, std::chrono::seconds(2)));

    files.openGate();
    ASSERT_TRUE(pumpUntil([&] { return !held->isDataStoreAvailable(); }, std::chrono::seconds(120)));
    // Checked before the termination step is called by hand, so the end of the sync alone must
    // have let the quit through.
    EXPECT_TRUE(delegate.quitRequested());
    delegate.applicationWillTerminate();
    EXPECT_EQ(linesWith(log, "VelmorDocs terminating..."), 1u);
}

TEST_F(DelegateQuitRunTest, AQuitOfflineWithNoSyncRunningGoesAtOnceAndLeavesTheStoreAsItIs)
{
    ASSERT_NO_FATAL_FAILURE(startApplication());
    auto& app = dynamic_cast<ApplicationOSX&>(*getApp());
    QVAppDelegate delegate(app);
    delegate.suppressUpdateChecks = true;
    delegate.applicationWillFinishLaunching();

    ASSERT_NO_FATAL_FAILURE(login());
    // Waits for the opposite of the other tests, a finished sync with its store open, so that
    // being offline is the only thing special about this quit.
    ASSERT_TRUE(pumpUntil(
        [&] {
            const auto sync = app.getSyncController();
            return inBrowse() && sync && !sync->isSyncInProgress() && session() && session()->isDataStoreAvailable();
        },
        std::chrono::seconds(120)));
    const ServerPtr held = session();
    server.stopListening();
    // Closing the listener alone does not tell the application; the probe makes it look, and the
    // wait below lasts until it counts itself offline.
    held->probeIsOnline();
    ASSERT_TRUE(pumpUntil([&] { return !app.isOnline(); }, std::chrono::seconds(60)));
    const auto sync = app.getSyncController();
    ASSERT_TRUE(sync && !sync->isSyncInProgress());

    // No events are pumped between this call and the checks, so the request must be granted within
    // quit() itself.
    delegate.quit();
    EXPECT_FALSE(delegate.shutdownCalled);
    EXPECT_TRUE(delegate.quitRequested());
    // Offline nothing is shut down: the store is as the last sync left it.
    EXPECT_TRUE(held->isDataStoreAvailable());
    delegate.applicationWillTerminate();
    EXPECT_EQ(linesWith(log, "VelmorDocs terminating..."), 1u);
}

} // namespace
