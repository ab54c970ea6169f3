// The application delegate's answers to user actions that need the user
// first, over a login to the loopback device-API server: the delegate's own
// bus subscription (main-thread delivery) gets the core's request, and what
// the user then does in the name prompt or the confirmation window is what
// the server sees.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Delegate/QVAppDelegate.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/FileOperationConfirmationWindowController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/GetNewNameWindowController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/tests/ModalWindowWatch.h"

#include "Pontrel/application/InteropInit.h"

#include "Halvik/Async/MainRunLoop.h"
#include "Keldar/Data/DeleteUserAction.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Keldar/Data/RenameUserAction.h"
#include "Keldar/Data/tests/UserActionEventRecorder.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Util/ActionRequiringConfirmation.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Application/ApplicationOSX.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/ServerActionLoopbackSupport.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/UserActionLoginTest.h"
#include "TestSupport/Qt/QtTestSupport.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QPointer>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;

// One channel with id 1 and nsthread 1. The nodes made by channelFile carry the same nsthread,
// which places them under this policy, and the policy names the same four permissions that SetUp
// passes to the login.
const char* const kPromptChannels = R"({"channelConfigs": {
    "open": {"id": 1, "nsthread": 1, "securityPolicy": {"allowTwoWaySync": true, "allowCreateFolderAction": true,
        "allowRenameAction": true, "allowDeleteAction": true}}}})";

// Each test starts logged in, with one folder and two documents on the server and a delegate that
// has registered for events. The event recorder lives as long as the test, so its counts add up
// over all actions the test runs.
class DelegatePromptsLoopbackTest : public UserActionLoginTest {
protected:
    void SetUp() override
    {
        useShippedResources();
        Pontrel::InteropInit::load();
        // A fatal failure inside a helper only returns from that helper. The wrapper makes SetUp
        // stop as well, so no delegate is built over a failed login.
        ASSERT_NO_FATAL_FAILURE(loginForUserActions(
            kPromptChannels, {"allowTwoWaySync", "allowCreateFolderAction", "allowRenameAction", "allowDeleteAction"}));
        // The tests repeat these ids and titles when they call channelFile, and folder 7000 is the
        // channelParent written there. Both sides have to agree, since the results are looked up
        // in this tree by id.
        tree.addFolder(7000, "Projects", 0);
        tree.addDocument(7101, "Plan.docx", 7000);
        tree.addDocument(7102, "Budget.xlsx", 7000);
        // The Qt application must exist before any widget does, so it is made ahead of the
        // delegate that opens the windows. The call is virtual and comes from SetUp, not from a
        // constructor, so a derived fixture's choice of platform applies.
        ASSERT_NO_FATAL_FAILURE(makeApplication());
        delegate = std::make_unique<QVAppDelegate>(platform);
        delegate->registerEvents();
    }

    void TearDown() override
    {
        // The delegate is destroyed first, while the platform object it was built on and the
        // server tree are still there.
        delegate.reset();
        tree.release();
    }

    virtual void makeApplication() { qtApplication(); }

    // A file of the session in the open channel, written to the store's index.
    NodePtr channelFile(NodeID::value_t id, const std::string& title)
    {
        nlohmann::json json{{"name", title}, {"nodeType", "FILE"}, {"nsthread", 1}, {"channelParent", 7000}};
        const auto node =
            boost::make_shared<Node>(*NodeID::makeChannelNodeID(id), JsonWrapper(json.dump()), session);
        store->getNodeIndex()->writeNode(node);
        return node;
    }

    // The delegate's name prompt once it shows one other than `before`.
    GetNewNameWindowController* promptAfter(const QPointer<GetNewNameWindowController>& before)
    {
        // A null `before` accepts any visible prompt. A QPointer turns null when its widget is
        // deleted, so the comparison also holds once the earlier prompt is gone. If the wait runs
        // out the result is null, which callers must check.
        const bool shown = pumpQtUntil([&] {
            return delegate->getName && delegate->getName.get() != before.data() && delegate->getName->isVisible();
        });
        return shown ? delegate->getName.get() : nullptr;
    }

    std::vector<nlohmann::json> actionBodies() const { return performActionBodies(server); }

    UserActionEventRecorder events;
    ApplicationOSX platform;
    std::unique_ptr<QVAppDelegate> delegate;
};

TEST_F(DelegatePromptsLoopbackTest, ARenameOpensAModelessPromptThatTheNextRenameReplaces)
{
    const auto first = boost::make_shared<RenameUserAction>(channelFile(7101, "Plan.docx"), "Projects");
    first->execute();
    // Held as a QPointer so that the deletion of this prompt can be observed further down.
    const QPointer<GetNewNameWindowController> firstPrompt = promptAfter(nullptr);
    ASSERT_TRUE(firstPrompt);
    EXPECT_EQ(firstPrompt->userInput()->text(), "Plan.docx");
    // The handler has returned with the prompt up: nothing modal holds the
    // loop, whose tasks still run.
    EXPECT_FALSE(firstPrompt->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    bool turned = false;
    Halvik::MainRunLoop::shared().post([&] { turned = true; });
    EXPECT_TRUE(pumpQtUntil([&] { return turned; }));
    EXPECT_TRUE(firstPrompt->isVisible());

    const auto second = boost::make_shared<RenameUserAction>(channelFile(7102, "Budget.xlsx"), "Projects");
    second->execute();
    // Passing the first prompt keeps the wait from ending on that one, which may still be visible
    // while the second request is on its way.
    GetNewNameWindowController* secondPrompt = promptAfter(firstPrompt);
    ASSERT_TRUE(secondPrompt);
    EXPECT_TRUE(firstPrompt.isNull()) << "the first prompt is released when the second takes its place";
    EXPECT_EQ(secondPrompt->userInput()->text(), "Budget.xlsx");

    // The field opens with the current name in it, so it is emptied before the new one is typed.
    secondPrompt->userInput()->clear();
    QTest::keyClicks(secondPrompt->userInput(), "Budget 2026.xlsx");
    secondPrompt->okButton()->click();
    // The first rename was never answered, so the single Finished event belongs to the second. The
    // longer limit covers the round trip to the server.
    ASSERT_TRUE(pumpQtUntil([&] { return events.count("Finished") == 1; }, 30s));
    // Work still queued is finished before the requests are counted, so a stray second request
    // would show up in the count.
    ASSERT_TRUE(drainNamedQueues());
    ASSERT_EQ(actionBodies().size(), 1u);
    EXPECT_EQ(actionBodies()[0]["action"]["actionType"], "rename");
    EXPECT_EQ(actionBodies()[0]["action"]["newName"], "Budget 2026.xlsx");
    EXPECT_EQ(tree.nameOf(7102), "Budget 2026.xlsx");
    EXPECT_EQ(tree.nameOf(7101), "Plan.docx");
}

TEST_F(DelegatePromptsLoopbackTest, ADeleteRunsOnlyWhenItsConfirmationIsAnsweredOk)
{
    const NodePtr budget = channelFile(7102, "Budget.xlsx");
    // `answer` labels the case in failure output, and `give` carries it out on the open window.
    struct Case {
        const char* answer;
        std::function<void(FileOperationConfirmationWindowController&)> give;
    };
    const Case refusals[] = {
        {"Cancel", [](FileOperationConfirmationWindowController& window) { window.cancelButton()->click(); }},
        {"closed", [](FileOperationConfirmationWindowController& window) { window.close(); }},
    };
    for (const Case& refusal : refusals) {
        SCOPED_TRACE(refusal.answer);
        // Without this flag the wait below would end at once, because there is also no modal
        // widget before the window has opened.
        bool asked = false;
        // Set up before the action is executed, so that the answer is ready when the window opens.
        whenModalWindowOpens<FileOperationConfirmationWindowController>(
            [&](FileOperationConfirmationWindowController& window) {
                asked = true;
                refusal.give(window);
            });
        // Each round needs a new action, because the answer is kept in the action's own
        // confirmation object.
        const auto deletion = boost::make_shared<DeleteUserAction>(NodeList{budget}, "Projects");
        deletion->execute();
        ASSERT_TRUE(pumpQtUntil([&] { return asked && !QApplication::activeModalWidget(); }));
        // The checks that follow expect nothing to have happened, which only means something once
        // the queues have run dry.
        ASSERT_TRUE(drainNamedQueues());
        EXPECT_FALSE(deletion->actionRequiringConfirmation()->isConfirmed());
        EXPECT_EQ(events.count("Started"), 0u);
        EXPECT_TRUE(actionBodies().empty());
    }

    whenModalWindowOpens<FileOperationConfirmationWindowController>(
        [](FileOperationConfirmationWindowController& window) { window.okButton()->click(); });
    const auto deletion = boost::make_shared<DeleteUserAction>(NodeList{budget}, "Projects");
    deletion->execute();
    ASSERT_TRUE(pumpQtUntil([&] { return events.count("Finished") == 1; }, 30s));
    EXPECT_TRUE(deletion->actionRequiringConfirmation()->isConfirmed());
    EXPECT_TRUE(events.last("Finished").succeeded);
    ASSERT_EQ(actionBodies().size(), 1u);
    EXPECT_EQ(actionBodies()[0]["action"]["actionType"], "delete");
    EXPECT_FALSE(tree.has(7102));
    // One request for each action: the two refused deletions and the confirmed one.
    EXPECT_EQ(events.count("InteractionRequired"), 3u);
}

// The same prompts on a private X server, each saved as a picture.
class DelegatePromptsOnX11 : protected XvfbFirst, public DelegatePromptsLoopbackTest {
protected:
    void makeApplication() override
    {
        // The fatal failure returns only from this method; the check around the call in SetUp then
        // ends the set-up too.
        ASSERT_TRUE(xvfb.running());
        qtApplicationOn("xcb");
    }
};

TEST_F(DelegatePromptsOnX11, TheNamePromptIsCentredAndFocusedAndTheConfirmationShowsItsQuestion)
{
    const auto rename = boost::make_shared<RenameUserAction>(channelFile(7101, "Plan.docx"), "Projects");
    rename->execute();
    GetNewNameWindowController* prompt = promptAfter(nullptr);
    ASSERT_TRUE(prompt);
    // Focus, position and picture are checked only after the window has been exposed on the X
    // server.
    ASSERT_TRUE(pumpQtUntilExposed(*prompt));
    EXPECT_TRUE(pumpQtUntil([&] { return prompt->userInput()->hasFocus(); }));
    const QPoint screenCentre = prompt->screen()->availableGeometry().center();
    // The Manhattan length is the horizontal plus the vertical distance: a window 25 pixels right
    // and 15 below the centre gives 40 and passes, one 16 below gives 41 and fails.
    EXPECT_LE((prompt->frameGeometry().center() - screenCentre).manhattanLength(), 40)
        << "centred on the screen";
    EXPECT_FALSE(grabTestPng(*prompt, "delegate-name-prompt").empty());
    // Cancelled, so the rename must send nothing; the check for empty requests at the end covers
    // it along with the deletion.
    prompt->cancelButton()->click();

    bool seen = false;
    whenModalWindowOpens<FileOperationConfirmationWindowController>(
        [&](FileOperationConfirmationWindowController& window) {
            // Stays false if the window never gets exposed, and the wait below then fails.
            seen = pumpQtUntilExposed(window);
            EXPECT_FALSE(window.descriptionField()->text().isEmpty());
            EXPECT_FALSE(grabTestPng(window, "delegate-delete-confirmation").empty());
            window.close();
        });
    boost::make_shared<DeleteUserAction>(NodeList{channelFile(7102, "Budget.xlsx")}, "Projects")->execute();
    ASSERT_TRUE(pumpQtUntil([&] { return seen && !QApplication::activeModalWidget(); }));
    ASSERT_TRUE(drainNamedQueues());
    EXPECT_TRUE(actionBodies().empty());
}

} // namespace
