// The menu bar over the running application signed in to the loopback
// server: which commands it offers with nothing, a folder or a document
// selected, before and after the sign-in, what a shortcut does while its
// command is off, and where the help entries go. The states are read from
// the actions as Qt holds them, without opening a menu: Qt fires a
// shortcut of an enabled action without asking.

#include "OSX/VelmorDocsOSX/ApplicationRuns/Screens/tests/ScreenRunTest.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Delegate/QVAppDelegate.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Delegate/QVMenuBar.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemCore2.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/MainWindowController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/PreferencesWindowController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/PreviewPanelManager.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/PreviewWindow.h"

#include "Halvik/Platform/BundleInfo.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Pontrel/ModelExtensions/NodeItem.h"
#include "Pontrel/ModelExtensions/NodeItemPath.h"

#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>

#include <nlohmann/json.hpp>

#include <map>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;
using Item = std::shared_ptr<Pontrel::NodeItem>;

// Both nodeCommandStates and allNodeCommands walk this list, so their maps have the same keys and
// can be compared whole. A command added here is then covered by each such comparison, while the
// preferences, the preview toggle and the help entries are checked on their own.
const MenuCommand kNodeCommands[] = {MenuCommand::rename, MenuCommand::createFolder, MenuCommand::copy,
                                     MenuCommand::cut,    MenuCommand::deleteItem,   MenuCommand::paste,
                                     MenuCommand::preview, MenuCommand::openExternally};
const MenuCommand kHelpCommands[] = {MenuCommand::knowledgeBase, MenuCommand::iOSVersion, MenuCommand::androidVersion};

// The nsthread of 1 here is the one channelItem writes into its nodes. The six flags repeat those
// that launch sets as plain policy members, here as JSON booleans inside the channel's own policy.
const char* const kActionChannels = R"({"channelConfigs": {
    "open": {"id": 1, "nsthread": 1, "securityPolicy": {"allowTwoWaySync": true, "allowCreateFolderAction": true,
        "allowRenameAction": true, "allowDeleteAction": true, "allowMoveAction": true,
        "allowCopyAction": true}}}})";

// A test calls launch first, then signIn if it needs the store, then channelItem and select.
// channelItem dereferences the data store, which signIn waits for, and the window and action
// accessors dereference the delegate that launch makes.
class MenuRunTest : public ScreenRunTest {
protected:
    // The delegate is ended here and not left to the members' own destruction: members go in
    // reverse order, so opened would be gone first while the delegate's urlOpener still refers to
    // it. The selection callback is cleared before that, so nothing calls it during the teardown.
    // The delegate is null if launch failed early.
    ~MenuRunTest() override
    {
        if (delegate) {
            delegate->mainWindowController()->selectionChanged = nullptr;
        }
        delegate.reset();
    }

    // The assertions return from this function only, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well. The policies are set before the application starts, so that they
    // are in place for the first sign-in.
    void launch()
    {
        for (const char* flag : {"allowTwoWaySync", "allowCreateFolderAction", "allowRenameAction", "allowDeleteAction",
                                 "allowMoveAction", "allowCopyAction"}) {
            policies.setMember(flag, "true");
        }
        policies.setMember("extendedConfiguration", kActionChannels);
        ASSERT_NO_FATAL_FAILURE(startApplication(true));
        // The delegate takes a reference to the application, so the application must exist by now.
        // The cast to a reference throws std::bad_cast if it is of another class, instead of
        // giving a null.
        delegate = std::make_unique<QVAppDelegate>(dynamic_cast<ApplicationOSX&>(*getApp()));
        delegate->suppressUpdateChecks = true;
        // The address is recorded and reported as opened, so no browser starts. The opener is in
        // place before the launch step below builds the menus.
        delegate->urlOpener = [this](const QUrl& url) {
            opened.push_back(url.toString().toStdString());
            return true;
        };
        delegate->applicationWillFinishLaunching();
        ASSERT_TRUE(delegate->menuBar());
        window().showWindow();
        ASSERT_TRUE(pumpQtUntilExposed(*window().window()));
        window().window()->activateWindow();
        // Qt matches a window's shortcuts only while that window is active, so without this wait
        // the tests that send Ctrl+X could lose the key and fail for the wrong reason.
        ASSERT_TRUE(pumpUntil([&] { return window().window()->isActiveWindow(); }, 10s));
    }

    // The sign-in finishes in stages, each awaited in turn: the delegate's flag with the browse
    // state and the store, then the window's own note that the store is ready, then the session's
    // policy. Selecting an item earlier could compute the command states from half of this.
    void signIn()
    {
        ASSERT_NO_FATAL_FAILURE(login());
        ASSERT_TRUE(pumpUntil([&] { return delegate->loggedIn && inBrowse() && getApp()->getDataStore(); }));
        ASSERT_TRUE(pumpUntil([&] { return window().dataStoreInitialised.load(); }));
        // The actions ask the channel's policy and the server's version.
        ASSERT_TRUE(pumpUntil([&] {
            const SecurityPolicyConstPtr policy = session()->getSecurityPolicy();
            return policy && policy->getAllowRenameAction() && policy->getExtendedConfiguration();
        }));
        // The test sets the version itself. With an empty one rename and cut stay off, as the
        // late-state tests below show, and a test that wants that must clear it after this
        // function and not before.
        getApp()->getCurrentServerConfig()->setServerVersion("9.0.0.0");
    }

    MainWindowController& window() { return *delegate->mainWindowController(); }
    QAction& action(MenuCommand command) { return *delegate->menuBar()->action(command); }

    // A snapshot by value: it does not follow later changes, so a test calls this again after each
    // new selection.
    std::map<MenuCommand, bool> nodeCommandStates()
    {
        std::map<MenuCommand, bool> states;
        for (MenuCommand command : kNodeCommands) {
            states[command] = action(command).isEnabled();
        }
        return states;
    }
    static std::map<MenuCommand, bool> allNodeCommands(bool enabled)
    {
        std::map<MenuCommand, bool> states;
        for (MenuCommand command : kNodeCommands) {
            states[command] = enabled;
        }
        return states;
    }

    // A channel node of the signed-in store, as a sync writes it.
    Item channelItem(NodeID::value_t id, const std::string& title, bool folder,
                     std::optional<long long> channelParent = std::nullopt)
    {
        // As an example, channelItem(7101, "Plan.docx", false, 7000) gives a node of type FILE
        // with nsthread 1 and channelParent 7000. With no parent passed, the key is left out
        // altogether and not written as null.
        nlohmann::json json{{"name", title}, {"nodeType", folder ? "FOLDER" : "FILE"}, {"nsthread", 1}};
        if (channelParent) {
            json["channelParent"] = *channelParent;
        }
        const auto node = boost::make_shared<Node>(*NodeID::makeChannelNodeID(id), JsonWrapper(json.dump()), session());
        // The item below is made from the node's ID alone, so the node goes into the index first
        // for the item to be resolved.
        getApp()->getDataStore()->getNodeIndex()->writeNode(node);
        auto item = NodeItemCore2::createWithPtr(node->getIDPtr(), nullptr);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns an item. A failure is reported with the title and the
        // test goes on.
        EXPECT_TRUE(item && NodeItemCore2::nodePtr(*item)) << title;
        return item;
    }

    // The selection goes through the window's own handler with a path built for the item, so it
    // also adds to the history that goBack walks back through.
    void select(const Item& item) { window().nodeSelected(Pontrel::NodeItemPath::allocWithNodeItem(item)); }

    std::unique_ptr<QVAppDelegate> delegate;
    std::vector<std::string> opened;
};

TEST_F(MenuRunTest, WithNothingSelectedOnlyTheHelpTheToggleAndWhileSignedInThePreferencesAreOn)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    // The order matters: the first round looks at the launched application, and the second signs
    // in before the same checks. The preferences entry is the one whose expected state differs, so
    // it is compared with signedIn itself.
    for (bool signedIn : {false, true}) {
        SCOPED_TRACE(signedIn ? "signed in" : "before the sign-in");
        if (signedIn) {
            ASSERT_NO_FATAL_FAILURE(signIn());
        }
        // Guards the meaning of the round: with an item selected, the states below would be about
        // something else.
        ASSERT_FALSE(window().getSelectedNode());
        EXPECT_EQ(nodeCommandStates(), allNodeCommands(false));
        for (MenuCommand command : kHelpCommands) {
            EXPECT_TRUE(action(command).isEnabled());
        }
        EXPECT_TRUE(action(MenuCommand::togglePreviewPanel).isEnabled());
        EXPECT_EQ(action(MenuCommand::togglePreviewPanel).text().toStdString(), "Open Preview");
        EXPECT_EQ(action(MenuCommand::preferences).isEnabled(), signedIn);
    }
    // Preferences: its window in front and active.
    action(MenuCommand::preferences).trigger();
    // Read after the trigger. The action is enabled here because the loop ended signed in; Qt
    // ignores the trigger of a disabled action.
    QMainWindow* preferences = delegate->pwc->window();
    ASSERT_TRUE(preferences);
    EXPECT_TRUE(pumpUntil([&] { return preferences->isVisible() && preferences->isActiveWindow(); }, 10s));
    preferences->close();

    ASSERT_NO_FATAL_FAILURE(logout());
    // logout waits for the application's state and store, not for the delegate's flag, which needs
    // its own wait before the entry is read.
    ASSERT_TRUE(pumpUntil([&] { return !delegate->loggedIn; }));
    EXPECT_FALSE(action(MenuCommand::preferences).isEnabled());
}

TEST_F(MenuRunTest, BeforeTheSignInASelectedItemEnablesNoNodeCommand)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    // The item is built from the ID of the source location root, so it needs no data store and can
    // be selected without a sign-in. The assertion that it is selected shows that the commands are
    // off for want of the sign-in and not of a selection.
    const Item channels = Pontrel::NodeItem::create(Pontrel::NodeItem::sourceLocationRootItem()->nodeID(), nullptr);
    select(channels);
    ASSERT_TRUE(window().getSelectedNode());
    EXPECT_EQ(nodeCommandStates(), allNodeCommands(false));
}

TEST_F(MenuRunTest, TheStatesFollowTheSelectionAndADocumentNeverOffersAPaste)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(signIn());
    const Item folder = channelItem(7000, "Projects", true);
    const Item document = channelItem(7101, "Plan.docx", false, 7000);

    // No menu is opened: the selection alone recomputes the states.
    select(document);
    std::map<MenuCommand, bool> states = nodeCommandStates();
    // These two are off for different reasons: nothing has been copied yet, and a document is no
    // place for a new folder. The next step removes the first reason, which leaves the document
    // itself as the cause.
    EXPECT_FALSE(states[MenuCommand::paste]);
    EXPECT_FALSE(states[MenuCommand::createFolder]);
    EXPECT_TRUE(states[MenuCommand::rename]);
    EXPECT_TRUE(states[MenuCommand::copy]);
    EXPECT_TRUE(states[MenuCommand::cut]);
    EXPECT_TRUE(states[MenuCommand::deleteItem]);

    // Something on the clipboard to paste: a folder takes it, the document
    // still does not.
    action(MenuCommand::copy).trigger();
    select(folder);
    states = nodeCommandStates();
    EXPECT_TRUE(states[MenuCommand::createFolder]);
    EXPECT_TRUE(states[MenuCommand::paste]);
    // The clipboard is unchanged since the folder offered the paste, so the kind of the selected
    // item alone makes the difference.
    select(document);
    EXPECT_FALSE(action(MenuCommand::paste).isEnabled());

    // Back to no selection.
    while (!window().previousPaths.empty()) {
        // Three selections were made, so one step back would not be enough. The loop relies on
        // goBack shortening previousPaths each time; otherwise it would not end.
        window().goBack();
    }
    ASSERT_FALSE(window().getSelectedNode());
    EXPECT_EQ(nodeCommandStates(), allNodeCommands(false));
}

TEST_F(MenuRunTest, TheCutShortcutCutsTheSelectedDocumentAndWithNothingSelectedDoesNothing)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(signIn());
    const Item document = channelItem(7101, "Plan.docx", false, 7000);
    QClipboard& clipboard = *QGuiApplication::clipboard();

    // A known text marks the clipboard: still reading "kept" means no cut took place, and any
    // other content means one did, without the test knowing the format a cut writes.
    clipboard.setText(QStringLiteral("kept"));
    QTest::keyClick(window().window(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(clipboard.text().toStdString(), "kept");

    select(document);
    QTest::keyClick(window().window(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(pumpUntil([&] { return clipboard.text() != QStringLiteral("kept"); }, 10s))
        << "the shortcut of an enabled cut reaches the action";

    // One step is enough here, since only one item was selected. The marker is then set again,
    // because the cut has replaced it.
    window().goBack();
    ASSERT_FALSE(window().getSelectedNode());
    clipboard.setText(QStringLiteral("kept"));
    QTest::keyClick(window().window(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(clipboard.text().toStdString(), "kept");
}

// No sign-in is made, so this also shows that the help entries work before one.
TEST_F(MenuRunTest, EachHelpEntryHandsItsConfiguredAddressToTheOpener)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    const std::pair<MenuCommand, const char*> entries[] = {{MenuCommand::knowledgeBase, "KnowledgeBaseURL"},
                                                           {MenuCommand::iOSVersion, "IOSAppStoreURL"},
                                                           {MenuCommand::androidVersion, "AndroidAppStoreURL"}};
    for (const auto& [command, key] : entries) {
        SCOPED_TRACE(key);
        const std::optional<std::string> address = Halvik::BundleInfo::main().string(key);
        // rfind with position 0 can match only at the start, so this is a prefix test. An empty
        // optional stops the test here, before the address is dereferenced below.
        ASSERT_TRUE(address && address->rfind("https://", 0) == 0);
        opened.clear();
        action(command).trigger();
        // The whole list is compared, and it is cleared in each round, so an entry that opens
        // nothing, opens twice or opens another entry's address fails.
        EXPECT_EQ(opened, std::vector<std::string>{*address});
    }
}

TEST_F(MenuRunTest, ThePreviewTogglesTitleFollowsThePreviewWindow)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    // One action serves both directions and only its text changes, so the reference stays good
    // through the test.
    QAction& toggle = action(MenuCommand::togglePreviewPanel);
    EXPECT_EQ(toggle.text().toStdString(), "Open Preview");
    toggle.trigger();
    ASSERT_TRUE(pumpUntil([&] { return delegate->previewPanelManager->previewPanel()->isVisible(); }, 10s));
    EXPECT_EQ(toggle.text().toStdString(), "Close Preview");
    // Closed by its own window, not the menu.
    delegate->previewPanelManager->previewPanel()->close();
    EXPECT_TRUE(pumpUntil([&] { return toggle.text() == QStringLiteral("Open Preview"); }, 10s));
}

} // namespace

// What the node commands allow can change with no new selection: the
// answers follow the change, and a key equivalent is checked again first.
class MenuLateStateRunTest : public MenuRunTest {
protected:
    // To be called after signIn, which sets a version of its own, and before the selection, so
    // that the states are computed without one.
    void forgetServerVersion() { getApp()->getCurrentServerConfig()->setServerVersion(""); }
    void learnServerVersion() { getApp()->getCurrentServerConfig()->setServerVersion("9.0.0.0"); }
};

TEST_F(MenuLateStateRunTest, APolicyChangeAfterTheSelectionEnablesTheCommandsWithoutASecondSelection)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(signIn());
    forgetServerVersion();
    select(channelItem(7101, "Plan.docx", false, 7000));
    ASSERT_FALSE(action(MenuCommand::rename).isEnabled()) << "no server action without the server's version";

    learnServerVersion();
    // The event is raised for a worker thread, so the enabling is awaited. No second select is
    // made: the item chosen above must be evaluated again with the version now known.
    getApp()->raiseEvent(boost::make_shared<AppEvents::SecurityPolicyChanged>(), DispatchType::WorkerThread);
    EXPECT_TRUE(pumpUntil([&] { return action(MenuCommand::rename).isEnabled(); }, 10s));
    EXPECT_TRUE(action(MenuCommand::deleteItem).isEnabled());
    EXPECT_TRUE(action(MenuCommand::cut).isEnabled());
}

TEST_F(MenuLateStateRunTest, AShortcutWhoseCommandBecamePossibleSinceTheLastCheckRunsIt)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(signIn());
    QClipboard& clipboard = *QGuiApplication::clipboard();
    forgetServerVersion();
    select(channelItem(7101, "Plan.docx", false, 7000));
    ASSERT_FALSE(action(MenuCommand::cut).isEnabled());

    // Nothing tells the menus; the key alone must find the cut possible.
    learnServerVersion();
    clipboard.setText(QStringLiteral("kept"));
    // Qt does not fire the shortcut of a disabled action, and the cut is still disabled when the
    // key arrives. The test passes only if the states are computed again before the key is
    // matched.
    QTest::keyClick(window().window(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(pumpUntil([&] { return clipboard.text() != QStringLiteral("kept"); }, 10s));
    EXPECT_TRUE(action(MenuCommand::cut).isEnabled());
}

TEST_F(MenuLateStateRunTest, APasteWhoseClipboardWasEmptiedAsksNothingAndPastesNothing)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(signIn());
    const Item folder = channelItem(7000, "Projects", true);
    const Item document = channelItem(7101, "Plan.docx", false, 7000);
    select(document);
    action(MenuCommand::copy).trigger();
    select(folder);
    // Without this the test would prove nothing: a paste that was off from the start would also
    // ask and paste nothing.
    ASSERT_TRUE(action(MenuCommand::paste).isEnabled());

    // The clipboard's owner gone: the item is still on from the last check.
    QGuiApplication::clipboard()->clear();
    // A confirmation runs its own loop: watched from a timer, refused.
    std::vector<std::string> asked;
    // The timer keeps firing inside a dialog's nested event loop, where the test's own code is
    // stopped in trigger. Closing the dialog ends that loop, so an unwanted question gives a
    // failure and not a hang.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            asked.push_back(modal->windowTitle().toStdString());
            modal->close();
        }
    });
    watch.start(20);
    action(MenuCommand::paste).trigger();
    // The result is left unused because running out the two seconds is the expected course. The
    // wait is there to catch a question that comes up after trigger has returned.
    pumpUntil([&] { return !asked.empty(); }, 2s);
    watch.stop();
    EXPECT_TRUE(asked.empty()) << ::testing::PrintToString(asked);
    EXPECT_FALSE(QApplication::activeModalWidget());
    EXPECT_FALSE(action(MenuCommand::paste).isEnabled()) << "checked again after the command";
}
