// The share link dialog logged in to the loopback server: what it offers
// within the node's policy, what each attempt asks the server for, what it
// shows, copies and mails of the answer, and that each window takes only
// its own answer. Shown once in a real window under Xvfb.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/tests/SharingStoreTest.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/ShareLinkWindowController.h"

#include "Keldar/Data/CreateLinkAction.h"
#include "Keldar/Generated/ServerModel/Link.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Qt/ScratchXdgTree.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTextBrowser>

#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;
using Window = ShareLinkWindowController;

// Drives the dialog through its Create, Progress, Results and Error modes and compares the choices
// made with the options the link service received. A test starts the sharing store, opens a window
// on a new document with openFor, sets the choices and clicks the generate button; answered() then
// pumps Qt until the attempt succeeds or fails. The shared links object sets up the answers
// beforehand and reports the requests and created links afterwards. Windows delete themselves once
// closed, so the fixture tracks them through QPointer, and TearDown closes those left and waits
// for them to go.
class ShareLinkDialogTest : public SharingStoreTest {
protected:
    // Before a display of the test's own goes.
    void TearDown() override
    {
        // A test may have closed some windows already; their pointers are null by now and are
        // skipped.
        for (const QPointer<Window>& window : windows) {
            if (window) {
                window->close();
            }
        }
        EXPECT_TRUE(allGone());
    }

    // The closed windows have deleted themselves.
    bool allGone()
    {
        // Deferred deletions are sent by hand because QCoreApplication::processEvents does not run
        // them. A window still visible passes, so a test can wait for one closed window while
        // others stay open; only a hidden window not yet deleted keeps the wait going.
        return pumpQtUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return std::all_of(windows.begin(), windows.end(), [](const QPointer<Window>& window) {
                return window.isNull() || window->isVisible();
            });
        });
    }

    // The channel selects the policy the dialog works within. The returned pointer dangles once
    // the window is closed and has deleted itself, so a test that closes one keeps a QPointer.
    Window* openFor(NodeID::value_t id, const std::string& title, int channel)
    {
        const NodePtr node = document(id, title, std::nullopt, "contents of " + title, channel);
        Window* window = Window::open(itemOf(node));
        windows.emplace_back(window);
        return window;
    }

    // Typed in full, then the editing ends.
    static void type(QLineEdit* field, const QString& text)
    {
        // Real key events go through the field's own input handling, which setText would bypass.
        // editingFinished is emitted by hand because Qt sends it only on Return or loss of focus.
        field->clear();
        QTest::keyClicks(field, text);
        Q_EMIT field->editingFinished();
    }

    static double opacityOf(QWidget* widget)
    {
        // A widget without an opacity effect is drawn fully opaque, hence 1.0.
        const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
        return effect ? effect->opacity() : 1.0;
    }

    // Error ends the wait as well as Results, so a failed attempt is seen at once instead of after
    // 30 seconds. Callers still check which of the two it was.
    static bool answered(Window* window)
    {
        return pumpQtUntil([&] { return window->dialogMode() == Window::Results || window->dialogMode() == Window::Error; },
                           30s);
    }

    std::vector<QPointer<Window>> windows;
};

TEST_F(ShareLinkDialogTest, APasswordLinkWithALimitAndExpiryWithinThePolicyAndItsResults)
{
    for (const char* channel : {"ShareLinkWindowController", "CreateLinkAction", "JsonProcessor_message"}) {
        Zyr::ChannelContainer::GetChannel(channel);
    }
    // With the most detailed level on, the later check that token and password are absent covers
    // trace messages too.
    Zyr::ChannelContainer::instance()->setLogLevelOfAll(Zyr::Channel::TRACE);
    CoreLogCapture log;
    ASSERT_NO_FATAL_FAILURE(startSharingStore());
    // The address in this text differs from the created link's full URL, so the two copy actions
    // below can be told apart.
    links.setEmailText("You can open Report.pdf at https://links.example.test/see until Friday.");
    Window* window = openFor(8100, "Report.pdf", Links);
    EXPECT_EQ(window->dialogMode(), Window::Create);
    EXPECT_TRUE(window->generateLinkButton()->isDefault());
    EXPECT_EQ(window->linkExpiresTextbox()->text(), "5");
    EXPECT_EQ(window->passwordExpiresTextbox()->text(), "5");

    // Expiry forced, notification unavailable; no password yet, so no limit.
    EXPECT_TRUE(window->linkExpiresCheckBox()->isChecked());
    EXPECT_FALSE(window->linkExpiresCheckBox()->isEnabled());
    EXPECT_FALSE(window->sendEmailCheckbox()->isChecked());
    EXPECT_FALSE(window->sendEmailCheckbox()->isEnabled());
    EXPECT_TRUE(window->createPasswordCheckbox()->isEnabled());
    EXPECT_FALSE(window->passwordExpiresCheckbox()->isEnabled());

    // The password only unlocks the limit's checkbox; the number field stays disabled until that
    // box is checked as well.
    window->createPasswordCheckbox()->click();
    EXPECT_TRUE(window->passwordExpiresCheckbox()->isEnabled());
    EXPECT_FALSE(window->passwordExpiresTextbox()->isEnabled());
    // The label clicks its box.
    window->passwordExpiresLabel()->click();
    EXPECT_TRUE(window->passwordExpiresCheckbox()->isChecked());
    EXPECT_TRUE(window->passwordExpiresTextbox()->isEnabled());
    type(window->passwordExpiresTextbox(), "7");
    type(window->linkExpiresTextbox(), "2");
    window->generateLinkButton()->click();
    // The click itself switches to Progress, before events are pumped, so answered() cannot
    // mistake an earlier state for the outcome.
    EXPECT_EQ(window->dialogMode(), Window::Progress);
    ASSERT_TRUE(answered(window));
    ASSERT_EQ(window->dialogMode(), Window::Results);
    EXPECT_TRUE(window->doneButton()->isDefault());

    const auto sent = links.sentOptions();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["authLevel"], "PROTECTED");
    EXPECT_EQ(sent[0]["protectedLoginLimit"], 7);
    // The 2 days typed above, in seconds: 2 * 86400 = 172800.
    EXPECT_EQ(sent[0]["expiresInSecondsFromNow"], 172800);
    // Passes when the option is missing as well as when it is false.
    EXPECT_NE(sent[0].value("notifyLinkCreatorOnDownload", false), true);

    const auto made = links.createdLinks();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(window->linkField()->toPlainText().toStdString(),
              "You can open Report.pdf at https://links.example.test/see until Friday.");
    // The address inside the plain text has become a clickable link, while the visible text stays
    // as the server sent it.
    EXPECT_TRUE(window->linkField()->toHtml().contains("href=\"https://links.example.test/see\""));
    window->copyLinkText();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), made[0]["fullUrl"].get<std::string>());
    window->copyFullText();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), window->linkField()->toPlainText());

    // The creation is logged by host only; neither secret of the link is.
    EXPECT_FALSE(log.matching("Created link: https://links.example.test/").empty());
    const std::string token = made[0]["token"].get<std::string>();
    const std::string password = made[0]["transientPassword"].get<std::string>();
    // The creation line found above shows that the capture works, so an empty match here means the
    // secret was not logged.
    EXPECT_TRUE(log.matching(token).empty());
    EXPECT_TRUE(log.matching(password).empty());
}

TEST_F(ShareLinkDialogTest, WithoutAPasswordThereIsNoLimitAndTheNumberFieldsHoldWholeNumbersFromOne)
{
    ASSERT_NO_FATAL_FAILURE(startSharingStore());
    Window* window = openFor(8101, "Plan.odt", Links);
    window->createPasswordCheckbox()->click();
    // Possible only after the password click, which enables this box; both are needed because a
    // disabled field ignores typed keys.
    window->passwordExpiresCheckbox()->click();

    struct Typed {
        const char* text;
        const char* reads;
    };
    // Fractions are cut, not rounded, so 7.9 reads 7. Zero, negative numbers and text without a
    // number become 1. The last row leaves 12 in the link expiry field, which the request below
    // relies on.
    for (const Typed& typed : {Typed{"7.9", "7"}, Typed{"0", "1"}, Typed{"-3", "1"}, Typed{"x", "1"},
                               Typed{"12", "12"}}) {
        type(window->passwordExpiresTextbox(), typed.text);
        EXPECT_EQ(window->passwordExpiresTextbox()->text(), typed.reads) << typed.text;
        type(window->linkExpiresTextbox(), typed.text);
        EXPECT_EQ(window->linkExpiresTextbox()->text(), typed.reads) << typed.text;
    }
    type(window->passwordExpiresTextbox(), "7.9");
    EXPECT_EQ(window->passwordExpiryUses(), 7);

    // Clearing the password takes the limit with it.
    window->createPasswordCheckbox()->click();
    EXPECT_FALSE(window->passwordExpiresCheckbox()->isChecked());
    EXPECT_FALSE(window->passwordExpiresCheckbox()->isEnabled());
    EXPECT_FALSE(window->passwordExpiresTextbox()->isEnabled());
    EXPECT_FALSE(window->passwordExpiresUses()->isEnabled());
    EXPECT_FALSE(window->passwordExpiresLabel()->isEnabled());
    // The texts beside the number field are dimmed to half opacity as well as disabled.
    EXPECT_DOUBLE_EQ(opacityOf(window->passwordExpiresUses()), 0.5);
    EXPECT_DOUBLE_EQ(opacityOf(window->passwordExpiresLabel()), 0.5);
    window->generateLinkButton()->click();
    ASSERT_TRUE(answered(window));
    const auto sent = links.sentOptions();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["authLevel"], "PRIVATE");
    // The limit is left out of the request altogether, although 7 was typed before the password
    // was cleared.
    EXPECT_FALSE(sent[0].contains("protectedLoginLimit"));
    // 12 days remain from the last row of the loop: 12 * 86400 = 1036800 seconds.
    EXPECT_EQ(sent[0]["expiresInSecondsFromNow"], 12 * 86400);
}

TEST_F(ShareLinkDialogTest, AFailureShowsItsMessageAndBackKeepsTheChoicesForTheNextAttempt)
{
    ASSERT_NO_FATAL_FAILURE(startSharingStore());
    // Affects one answer only, so the first attempt fails and the second goes through.
    links.answerNextWithStatus(500, "Link service unavailable");
    Window* window = openFor(8102, "Budget.xlsx", Free);
    EXPECT_TRUE(window->sendEmailCheckbox()->isEnabled());
    // Under this policy the expiry box starts unchecked and can be changed, so one click turns it
    // on.
    window->linkExpiresCheckBox()->click();
    window->sendEmailCheckbox()->click();
    type(window->linkExpiresTextbox(), "3");
    window->generateLinkButton()->click();
    ASSERT_TRUE(answered(window));
    ASSERT_EQ(window->dialogMode(), Window::Error);
    EXPECT_EQ(window->errorMessageLabel()->text(), "Error creating link: Link service unavailable");

    window->backClicked();
    EXPECT_EQ(window->dialogMode(), Window::Create);
    EXPECT_TRUE(window->linkExpiresCheckBox()->isChecked());
    EXPECT_TRUE(window->sendEmailCheckbox()->isChecked());
    EXPECT_EQ(window->linkExpiresTextbox()->text(), "3");
    // Clicking the label unchecks the box, which makes the second request differ from the first in
    // its expiry alone.
    window->linkExpiresLabel()->click();
    EXPECT_FALSE(window->linkExpiresCheckBox()->isChecked());
    window->generateLinkButton()->click();
    ASSERT_TRUE(answered(window));
    EXPECT_EQ(window->dialogMode(), Window::Results);

    const auto sent = links.sentOptions();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["expiresInSecondsFromNow"], 3 * 86400);
    // No expiry means no key in the request, rather than a zero, even though the field still reads
    // 3.
    EXPECT_FALSE(sent[1].contains("expiresInSecondsFromNow"));
    EXPECT_EQ(sent[1]["notifyLinkCreatorOnDownload"], true);
}

TEST_F(ShareLinkDialogTest, EachWindowTakesOnlyItsOwnAnswerAndAClosedOneNone)
{
    ASSERT_NO_FATAL_FAILURE(startSharingStore());
    Window* first = openFor(8103, "First.pdf", Free);
    Window* second = openFor(8104, "Second.pdf", Free);
    Window* closing = openFor(8105, "Closing.pdf", Free);
    first->generateLinkButton()->click();
    second->generateLinkButton()->click();
    closing->generateLinkButton()->click();
    // Taken before close(), since the raw pointer may not be used once the window has deleted
    // itself.
    QPointer<Window> closed = closing;
    closing->close();
    // Holds while the other two windows are still open, because allGone() accepts visible ones.
    ASSERT_TRUE(allGone());
    EXPECT_TRUE(closed.isNull());
    ASSERT_TRUE(answered(first));
    ASSERT_TRUE(answered(second));
    // Closing the window does not withdraw its request: the server still makes a third link, whose
    // answer then has no window to go to.
    ASSERT_TRUE(pumpQtUntil([&] { return links.createdLinks().size() == 3; }, 30s));
    ASSERT_TRUE(drainNamedQueues(30s));
    // The condition is never true, so this pumps for the full 100 ms and gives a late answer for
    // the closed window time to arrive before the others are checked.
    pumpQtUntil([] { return false; }, 100ms);

    for (Window* window : {first, second}) {
        ASSERT_EQ(window->dialogMode(), Window::Results);
        ASSERT_TRUE(window->link());
        EXPECT_EQ(window->link(), window->createLinkAction()->getResult());
        // The server's record of the token tells which document the link was made for, so swapped
        // answers would show up as the wrong id.
        const auto target = links.targetOfToken(window->link()->getToken());
        ASSERT_TRUE(target);
        EXPECT_EQ((*target)["id"], window == first ? 8103 : 8104);
        EXPECT_TRUE(window->linkField()->toPlainText().contains(QString::fromStdString(window->link()->getFullUrl())));
    }
    EXPECT_NE(first->link()->getToken(), second->link()->getToken());
}

TEST_F(ShareLinkDialogTest, TheMailKeepsTheTitleAndTheTextInsideTheirOwnFields)
{
    ASSERT_NO_FATAL_FAILURE(startSharingStore());
    links.setEmailText("Open https://h.test/l?t=1&x=2");
    // Unencoded, the & in this title would end the subject and add a cc field to the mail; the
    // text above would likewise be split at its own &.
    Window* window = openFor(8106, "Q3&cc=boss@x", Free);
    EXPECT_TRUE(window->mailUrl().isEmpty()) << "no link yet";
    window->generateLinkButton()->click();
    ASSERT_TRUE(answered(window));
    // Within the values & becomes %26, = becomes %3D and @ becomes %40. The single bare & left is
    // the one between subject and body.
    EXPECT_EQ(window->mailUrl().toEncoded().toStdString(),
              "mailto:?subject=Q3%26cc%3Dboss%40x&body=Open%20https%3A%2F%2Fh.test%2Fl%3Ft%3D1%26x%3D2");
}

// XvfbFirst is the first base, so the display is constructed before the dialog fixture and
// destroyed after it.
class ShareLinkDialogOnX11 : protected XvfbFirst, public ShareLinkDialogTest {
protected:
    void makeApplication() override
    {
        ASSERT_TRUE(xvfb.running());
        qtApplicationOn("xcb");
    }

    static bool exposed(QWidget* window)
    {
        return pumpQtUntilExposed(*window);
    }
};

TEST_F(ShareLinkDialogOnX11, TheFourPanesInARealWindowAndTheMailHandedToTheDesktop)
{
    ScratchXdgTree xdg;
    const boost::filesystem::path opened = xdg.root() / "opened-url";
    // Stands in for the desktop's opener and stores its first argument without a trailing newline.
    // Writing to a .tmp name and then renaming means the file exists under its final name only
    // once complete, so the wait below cannot read half a URL.
    xdg.addPathShim("xdg-open", "printf '%s' \"$1\" > \"" + opened.string() + ".tmp\" && mv \"" + opened.string()
                                    + ".tmp\" \"" + opened.string() + "\"");
    ASSERT_NO_FATAL_FAILURE(startSharingStore());
    links.setEmailText("Open https://h.test/l?t=1&x=2");
    // One failing answer lets a single window pass through the error pane first and the results
    // pane on the second attempt.
    links.answerNextWithStatus(500, "Link service unavailable");
    Window* window = openFor(8107, "Q3&cc=boss@x", Links);
    ASSERT_TRUE(exposed(window));
    window->createPasswordCheckbox()->click();
    EXPECT_EQ(window->generateLinkButton()->text(), "Generate Link");
    EXPECT_FALSE(grabTestPng(*window, "share-link-create").empty());

    // Set by hand, because in a real attempt the answer could replace this pane before the picture
    // is taken.
    window->setDialogModeTo(Window::Progress);
    EXPECT_FALSE(grabTestPng(*window, "share-link-progress").empty());
    window->setDialogModeTo(Window::Create);

    window->generateLinkButton()->click();
    ASSERT_TRUE(answered(window));
    ASSERT_EQ(window->dialogMode(), Window::Error);
    EXPECT_FALSE(grabTestPng(*window, "share-link-error").empty());

    window->backClicked();
    window->generateLinkButton()->click();
    ASSERT_TRUE(answered(window));
    ASSERT_EQ(window->dialogMode(), Window::Results);
    EXPECT_FALSE(grabTestPng(*window, "share-link-results").empty());

    window->emailLink();
    // The opener runs as a separate process, so its file turns up some time after emailLink()
    // returns.
    ASSERT_TRUE(pumpQtUntil([&] { return boost::filesystem::exists(opened); }, 30s));
    EXPECT_EQ(readFile(opened), "mailto:?subject=Q3%26cc%3Dboss%40x&body=Open%20https%3A%2F%2Fh.test%2Fl%3Ft%3D1%26x%3D2");
}

} // namespace
