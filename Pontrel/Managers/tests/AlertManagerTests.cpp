// The alert manager's boxes on the offscreen application: the buttons a
// request shows and the result of each response, plain-text captions, the
// message-box guard around the modal run, and alerts asked for off the main
// thread.

#include "Pontrel/Managers/AlertManagerOSX.h"
#include "Pontrel/Managers/UIAlertControllerDelegate.h"
#include "Pontrel/application/InteropInit.h"

#include "Halvik/Async/MainRunLoop.h"
#include "TestSupport/Qt/QtTestSupport.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QMetaObject>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Pontrel::AlertManager;
using Pontrel::AlertManagerOSX;
using Pontrel::AlertResult;
using Pontrel::DialogButtons;
using Pontrel::DialogResult;
using Pontrel::DialogStyle;
using Texts = std::vector<std::string>;

namespace {

// What a box showed, read while it was open.
struct ShownBox {
    Texts buttons;
    std::string defaultButton;
    std::string text;
    // Both formats start as AutoText, which the real-box test doesn't accept. If a box has no
    // informative label, informativeFormat keeps this value and the PlainText check fails rather
    // than passing by default.
    Qt::TextFormat textFormat = Qt::AutoText;
    Qt::TextFormat informativeFormat = Qt::AutoText;
    bool wasCurrentAlert = false;
};

// Copies plain values out of the open box, so a test can compare them after the modal call has
// returned without touching the box again. It has to run while the box is open, because
// wasCurrentAlert compares the manager's pointer at that moment.
ShownBox readBox(QMessageBox& box, const AlertManager& manager)
{
    ShownBox shown;
    for (auto* button : box.buttons()) {
        shown.buttons.push_back(button->text().toStdString());
    }
    // A box without a default button leaves the string empty, which no row expects.
    if (box.defaultButton()) {
        shown.defaultButton = box.defaultButton()->text().toStdString();
    }
    shown.text = box.text().toStdString();
    shown.textFormat = box.textFormat();
    // QMessageBox has no accessor for this label, so it is found by the object name Qt gives it.
    // Qt creates the label only once an informative text is set, hence the null check.
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        shown.informativeFormat = informative->textFormat();
    }
    shown.wasCurrentAlert = manager.currentAlert == &box;
    return shown;
}

// Keeps a list of indexes, not just the last one, so a test comparing the whole list also proves
// that the delegate was told exactly once. alertWasNull describes the latest call only.
class RecordingDelegate : public Pontrel::UIAlertControllerDelegate {
public:
    void alertController(QMessageBox* alert, std::int64_t index) override
    {
        alertWasNull = alert == nullptr;
        indexes.push_back(index);
    }
    std::vector<std::int64_t> indexes;
    bool alertWasNull = false;
};

class AlertManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VelmorTest::useShippedResources();
        Pontrel::InteropInit::load();
        manager = AlertManager::instance();
    }
    // The manager is a shared instance, and using dismissNextWithButton doesn't clear it. Left
    // set, it would answer the next test's alert in the same process without opening a box, and
    // that test's box callback would not run.
    void TearDown() override { manager->dismissNextWithButton.reset(); }

    std::shared_ptr<AlertManagerOSX> manager;
};

} // namespace

TEST_F(AlertManagerTest, AStandardAlertShowsItsSetsTextsWithTheFirstAsDefaultAndReportsTheClickedOne)
{
    // buttons is the raw number of the button set, cast to DialogButtons at the call. The row with
    // 9 lies outside the sets 0 to 3 and must fall back to a lone OK.
    struct Row {
        std::int32_t buttons;
        Texts shown;
        int click;
        std::string chosen;
        DialogResult standard;
    };
    for (const Row& row : {Row{0, {"OK"}, 0, "OK", DialogResult::OK},
                           Row{1, {"OK", "Cancel"}, 1, "Cancel", DialogResult::Cancel},
                           Row{2, {"Yes", "No"}, 0, "Yes", DialogResult::Yes},
                           Row{3, {"Yes", "No", "Cancel"}, 1, "No", DialogResult::No},
                           Row{9, {"OK"}, 0, "OK", DialogResult::OK}}) {
        SCOPED_TRACE(row.buttons);
        VelmorTest::qtApplication();
        ShownBox shown;
        // Has to be set up before the alert is asked for: on the main thread showStandardAlert
        // returns only after the box is answered, so nothing after that call could click it. The
        // callback reads the box first, then the button at row.click is pressed.
        VelmorTest::answerModalBox(row.click, [&](QMessageBox& box) { shown = readBox(box, *manager); });
        const auto promise = manager->showStandardAlert("Title", "Message", DialogStyle::Plain,
                                                        static_cast<DialogButtons>(row.buttons));
        // An assertion that ends the test, because the lines below dereference the value.
        ASSERT_TRUE(promise->value()) << "resolved before it returns on the main thread";
        EXPECT_EQ(shown.buttons, row.shown);
        EXPECT_EQ(shown.defaultButton, row.shown.front());
        EXPECT_EQ(promise->value()->buttonIndex, row.click);
        EXPECT_EQ(promise->value()->buttonText, row.chosen);
        EXPECT_EQ(promise->value()->standardButton, row.standard);
    }
}

TEST_F(AlertManagerTest, ADismissedAlertShowsNothingAndGivesTheResultOfItsResponse)
{
    // A response is 1000 plus the button's position, so 1001 on Yes, No, Cancel gives index 1 and
    // "No". The standard numbers in these rows are 0 for Cancel, 1 for No, 2 for OK and 4 for no
    // standard button. The last row's 1005 points past the three texts: the index 5 is still
    // reported, with an empty text and 4.
    struct Row {
        Texts buttons;
        std::int64_t dismiss;
        std::int64_t index;
        std::string text;
        std::int32_t standard;
        bool ok, cancel, yes, no;
    };
    const Texts okCancel = *AlertManager::buttonsToStrings(DialogButtons::OKCancel);
    const Texts yesNoCancel = *AlertManager::buttonsToStrings(DialogButtons::YesNoCancel);
    for (const Row& row : {Row{okCancel, 1001, 1, "Cancel", 0, false, true, false, false},
                           Row{okCancel, 1000, 0, "OK", 2, true, false, false, false},
                           Row{yesNoCancel, 1001, 1, "No", 1, false, false, false, true},
                           Row{{"Archive"}, 1000, 0, "Archive", 4, false, false, false, false},
                           Row{yesNoCancel, 1005, 5, "", 4, false, false, false, false}}) {
        SCOPED_TRACE(row.dismiss);
        manager->dismissNextWithButton = row.dismiss;
        const auto result = manager->showCustomAlert("Title", "Message", DialogStyle::Plain, row.buttons)->value();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->buttonIndex, row.index);
        EXPECT_EQ(result->buttonText, row.text);
        EXPECT_EQ(static_cast<std::int32_t>(result->standardButton), row.standard);
        // Comparing the four answers together also shows that a result never claims two buttons,
        // and that a custom text such as "Archive" claims none.
        EXPECT_EQ((std::vector<bool>{result->isOk(), result->isCancel(), result->isYes(), result->isNo()}),
                  (std::vector<bool>{row.ok, row.cancel, row.yes, row.no}));
        EXPECT_EQ(manager->dismissNextWithButton, row.dismiss) << "using it keeps it";
    }
    EXPECT_FALSE(VelmorTest::qtApplicationExists()) << "nothing was shown";
}

// The lookup affects only what the box displays. The caller gets back "ios.yes", the string it
// passed and can compare against, and since that isn't one of the standard texts the result
// carries noStandardButton, even though the user saw "Yes".
TEST_F(AlertManagerTest, AButtonTextThatIsAKeyShowsLocalisedAndIsReportedAsPassed)
{
    VelmorTest::qtApplication();
    ShownBox shown;
    VelmorTest::answerModalBox(0, [&](QMessageBox& box) { shown = readBox(box, *manager); });
    const auto result =
        manager->showCustomAlert("Title", "Message", DialogStyle::Plain, {"ios.yes", "Archive"})->value();
    ASSERT_TRUE(result);
    EXPECT_EQ(shown.buttons, (Texts{"Yes", "Archive"}));
    EXPECT_EQ(result->buttonText, "ios.yes");
    EXPECT_EQ(result->standardButton, AlertResult::noStandardButton);
}

// The delegate's index isn't the position in the box. Cancel is 0 and the other texts count from 1
// in the order passed, while the box shows them reversed with cancel last. Clicking position 1 of
// Replace, Merge, Keep, Stop therefore reports 2.
TEST_F(AlertManagerTest, ShowAlertPresentsTheOtherTextsLastFirstThenCancelAndTellsTheDelegateWhichOne)
{
    const Texts others{"Keep", "Merge", "Replace"};
    VelmorTest::qtApplication();
    ShownBox shown;
    VelmorTest::answerModalBox(1, [&](QMessageBox& box) { shown = readBox(box, *manager); });
    auto delegate = std::make_shared<RecordingDelegate>();
    manager->showAlert("Conflict", "What now?", delegate, "Stop", others);
    EXPECT_EQ(shown.buttons, (Texts{"Replace", "Merge", "Keep", "Stop"}));
    EXPECT_EQ(shown.defaultButton, "Replace");
    EXPECT_EQ(delegate->indexes, (std::vector<std::int64_t>{2})) << "Merge, the second of the others";
    EXPECT_TRUE(delegate->alertWasNull);

    struct Row {
        Texts others;
        std::int64_t dismiss;
        std::int64_t index;
    };
    // With three other texts the index is 3 minus the position: 1000 is Replace and gives 3, 1003
    // is Stop and gives 0. With no other texts, cancel is the only button, so 1000 gives 0.
    for (const Row& row : {Row{others, 1000, 3}, Row{others, 1001, 2}, Row{others, 1002, 1}, Row{others, 1003, 0},
                           Row{{}, 1000, 0}}) {
        SCOPED_TRACE(row.dismiss);
        manager->dismissNextWithButton = row.dismiss;
        // A new delegate for each row, so its list holds that row's answer alone.
        auto dismissed = std::make_shared<RecordingDelegate>();
        manager->showAlert("Conflict", "What now?", dismissed, "Stop", row.others);
        EXPECT_EQ(dismissed->indexes, (std::vector<std::int64_t>{row.index}));
    }
    // Without a delegate the alert is answered and nobody is told.
    manager->showAlert("Conflict", "What now?", nullptr, "Stop", others);
}

TEST_F(AlertManagerTest, ARealBoxShowsPlainTextsRunsInsideTheGuardAndAnswersWithTheClickedButton)
{
    VelmorTest::qtApplication();
    auto& loop = Halvik::MainRunLoop::shared();
    ShownBox shown;
    std::vector<std::string> ran;
    std::optional<std::vector<std::string>> ranWhileOpen;
    // The work is posted from inside the open box, because only then can the guard be seen holding
    // it back. The click is queued as a separate Qt event, which gives the loop a chance to run
    // the work too early if the guard fails.
    VelmorTest::whenModalBoxOpens([&](QMessageBox& box) {
        shown = readBox(box, *manager);
        loop.post([&] { ran.push_back("task"); });
        loop.addTimer(Halvik::MainRunLoop::Clock::now(), 0ns, [&] { ran.push_back("timer"); });
        loop.post([&] { ran.push_back("second task"); });
        // Runs after the driver's turn for the work above.
        QMetaObject::invokeMethod(
            &box,
            [&] {
                // Copied before the click, since closing the box lets the work run. The optional
                // separates "looked and found nothing" from "never looked".
                ranWhileOpen = ran;
                VelmorTest::clickBoxButton(box, 1);
            },
            Qt::QueuedConnection);
    });

    const auto response =
        manager->showModalAlert("<b>Q</b>", "<a href=\"https://example.invalid\">more</a>", {"First", "Second"});

    // The second button is at position 1, so the response is 1000 + 1, the same numbering
    // dismissNextWithButton uses.
    EXPECT_EQ(response, 1001);
    EXPECT_EQ(shown.text, "<b>Q</b>");
    // Three characters of opening tag, one letter and four of closing tag make 8: the markup is
    // kept as text, neither stripped nor rendered.
    EXPECT_EQ(shown.text.size(), 8u);
    EXPECT_EQ(shown.textFormat, Qt::PlainText);
    EXPECT_EQ(shown.informativeFormat, Qt::PlainText);
    EXPECT_TRUE(shown.wasCurrentAlert);
    EXPECT_EQ(manager->currentAlert, nullptr);
    ASSERT_TRUE(ranWhileOpen);
    EXPECT_TRUE(ranWhileOpen->empty()) << "main-loop work waits while the box is open";
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return ran.size() == 3; }));
    // The due timer runs ahead of both tasks although it was added between them; the tasks keep
    // their posting order.
    EXPECT_EQ(ran, (std::vector<std::string>{"timer", "task", "second task"}));
}

TEST_F(AlertManagerTest, ACustomAlertAskedForOnAWorkerReturnsUnresolvedAndResolvesOnceTheMainThreadIsAnswered)
{
    VelmorTest::qtApplication();
    Halvik::PromisePtr<AlertResult> promise;
    std::atomic<bool> pendingAtOnce{false};
    std::thread worker([&] {
        promise = manager->showCustomAlert("Title", "Message", DialogStyle::Plain, {"One", "Two"});
        // Read on the worker while the main thread is still blocked in join, so no box can have
        // been answered yet.
        pendingAtOnce = promise->pending();
    });
    // Joining first makes the worker's write to promise visible here. It also proves that the call
    // doesn't wait for the main thread, since such a wait would never end.
    worker.join();
    EXPECT_TRUE(pendingAtOnce.load());
    // Prepared before pumping, because the box opens only when the pump below runs the work handed
    // to the main thread.
    VelmorTest::answerModalBox(1);
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return promise->fulfilled(); }));
    EXPECT_EQ(promise->value()->buttonIndex, 1);
    EXPECT_EQ(promise->value()->buttonText, "Two");
}

namespace {
// Adds no presentation of its own, so a call reaches the base class's behaviour.
class PresentsNothing : public AlertManager {};
} // namespace

TEST(AlertManagerDeathTest, TheBaseManagerCannotPresentAnAlert)
{
    // The statement runs in a child process that has to die with this text on its error output;
    // the test process itself goes on.
    EXPECT_DEATH(std::make_shared<PresentsNothing>()->showStandardAlert("Title"), "Not implemented");
}
