// The core's dialog requests in the windowed program: raised on a worker
// that waits for the answer, shown by the application delegate (beside the
// alert manager's own handler) as real boxes whose button titles come from
// the strings table, and answered once each.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Delegate/QVAppDelegate.h"

#include "Pontrel/application/InteropInit.h"

#include "Keldar/Application.h"
#include "Keldar/Interface/ShowDialogEvent.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Application/ApplicationOSX.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Qt/QtTestSupport.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using Dialogs::DialogButtons;
using Dialogs::DialogResult;

namespace {

using namespace VelmorTest;

// Every message box that becomes the active modal window, once each: what
// it showed, and the next scripted answer given (a button's position, or
// none to end it by code, without a button). It answers from inside the
// box's own modal run, which the test's pump cannot leave while it lasts.
class BoxAnswerer {
public:
    // Copied out as plain strings, because the box itself may be destroyed before the test
    // compares them.
    struct Seen {
        std::string text;
        std::vector<std::string> buttons;
    };

    BoxAnswerer()
    {
        // The timer also fires inside the nested event loop of a modal box, which is what lets a
        // box be answered while the code that opened it is still blocked.
        QObject::connect(&watch_, &QTimer::timeout, &watch_, [this] { look(); });
        watch_.start(10);
    }

    // Answers are used in the order the boxes are noticed. With none queued, a box stays open
    // until one is added.
    void answerNext(std::optional<int> position) { script_.push_back(position); }
    // Called with the box as each one opens.
    std::function<void(QMessageBox&)> opened;
    // Keeps each box open at least this long before it is answered.
    std::chrono::milliseconds keepOpen{0};

    std::vector<Seen> seen;
    // The box still waiting for its answer; null once it has been answered or destroyed.
    QPointer<QMessageBox> open;

private:
    // Each tick does two separate things: it records a box not seen before, then answers the open
    // one if its time is up and an answer is queued. A box can therefore be recorded on one tick
    // and answered many ticks later.
    void look()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // lastBox_ keeps a box from being recorded again on the next tick. Being a QPointer, it
        // turns null when that box is destroyed, so a new box at the same address still counts as
        // new.
        if (box && box->isVisible() && box != lastBox_) {
            lastBox_ = box;
            open = box;
            Seen entry{box->text().toStdString(), {}};
            for (QAbstractButton* button : box->buttons()) {
                entry.buttons.push_back(button->text().toStdString());
            }
            seen.push_back(entry);
            since_.start();
            // Runs after the box has been added to seen, so a callback that reads the count
            // already finds this box in it.
            if (opened) {
                opened(*box);
            }
        }
        // Testing open first matters: since_ is started only when a box is noticed, so its elapsed
        // time means nothing before that.
        if (!open || since_.elapsed() < keepOpen.count() || script_.empty()) {
            return;
        }
        const std::optional<int> position = script_.front();
        script_.pop_front();
        QMessageBox* answering = open;
        // Cleared before the click, because answering ends the box's modal run and later ticks
        // must not spend another scripted answer on it.
        open = nullptr;
        if (position) {
            clickBoxButton(*answering, *position);
        } else {
            // Ends the box with no button clicked, so the delegate has to choose the result from
            // the button set alone.
            answering->reject();
        }
    }

    QTimer watch_;
    std::deque<std::optional<int>> script_;
    QElapsedTimer since_;
    QPointer<QMessageBox> lastBox_;
};

class DelegateDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A strings table of the test's own, read at the process's first
        // lookup.
        boost::filesystem::create_directories(resources.path() / "Strings");
        // The titles differ from the English ones, so a box that took its text from anywhere but
        // this table would fail the comparison. Every test writes the same content, so it does not
        // matter whose folder the process reads first.
        writeFile(resources.path() / "Strings" / "en.json",
                  R"({"ios.ok": "Gut", "ios.cancel": "Abbrechen", "ios.yes": "Ja", "ios.no": "Nein"})");
        ::setenv("VELMOR_RESOURCE_DIR", resources.path().c_str(), 1);
        ::setenv("LANGUAGE", "en", 1);
        Pontrel::InteropInit::load();
        // The application has to exist before BoxAnswerer, whose timer needs Qt's event dispatcher
        // to run.
        qtApplication();
        user = std::make_unique<BoxAnswerer>();
        delegate = std::make_unique<QVAppDelegate>(platform);
        delegate->registerEvents();
    }
    void TearDown() override
    {
        delegate.reset();
        user.reset();
    }

    // A request raised on a worker thread, which waits there for its answer.
    struct Asking {
        // Set only after answer is written, so a thread that reads true here can read answer
        // without a lock.
        std::atomic<bool> done{false};
        DialogResult answer{};
        std::thread worker;
        ~Asking()
        {
            // Destroying a std::thread that is still joinable terminates the process, so a test
            // that leaves early must join here.
            if (worker.joinable()) {
                worker.join();
            }
        }
    };
    static void ask(Asking& asking, const std::string& caption, DialogButtons buttons)
    {
        // The caption and buttons are copied, but asking is captured by reference and must stay in
        // place until the worker is joined.
        asking.worker = std::thread([&asking, caption, buttons] {
            asking.answer = getApp()->showDialog(true, "The question", caption, buttons, Dialogs::DialogStyle::Plain);
            asking.done = true;
        });
    }
    static std::optional<DialogResult> answered(Asking& asking)
    {
        // The box is shown on this thread, so it must keep pumping events rather than block in
        // join. If the wait gives up, the result is nullopt, which equals no DialogResult and so
        // fails the caller's comparison.
        if (!pumpQtUntil([&] { return asking.done.load(); })) {
            return std::nullopt;
        }
        asking.worker.join();
        return asking.answer;
    }

    TempDir resources;
    ApplicationOSX platform;
    std::unique_ptr<QVAppDelegate> delegate;
    std::unique_ptr<BoxAnswerer> user;
};

// Log text that betrays a second attempt to set the result of one request; the tests expect to
// find none.
constexpr const char* kSecondAnswer = "setting dialog result raised future_error";

TEST_F(DelegateDialogTest, EachSetsAnswerIsMappedFromTheBoxAndGivenOnce)
{
    CoreLogCapture log;
    using Buttons = std::vector<std::string>;
    struct Row {
        const char* what;
        DialogButtons buttons;
        std::optional<int> click; // none: closed by code
        Buttons shown;
        DialogResult answer;
    };
    // Clicks are positions in the shown order: 1 in Yes/No/Cancel is "Nein" and gives No. Closing
    // by code gives Cancel where the set has it, No for Yes/No, and OK for the value 5, which
    // shows a lone OK button.
    const Row rows[] = {
        {"Yes of Yes/No/Cancel", DialogButtons::YesNoCancel, 0, {"Ja", "Nein", "Abbrechen"}, DialogResult::Yes},
        {"No of Yes/No/Cancel", DialogButtons::YesNoCancel, 1, {"Ja", "Nein", "Abbrechen"}, DialogResult::No},
        {"Yes/No/Cancel closed", DialogButtons::YesNoCancel, std::nullopt, {"Ja", "Nein", "Abbrechen"},
         DialogResult::Cancel},
        {"No of Yes/No", DialogButtons::YesNo, 1, {"Ja", "Nein"}, DialogResult::No},
        {"Yes/No closed", DialogButtons::YesNo, std::nullopt, {"Ja", "Nein"}, DialogResult::No},
        {"OK/Cancel closed", DialogButtons::OKCancel, std::nullopt, {"Gut", "Abbrechen"}, DialogResult::Cancel},
        {"OK of a set outside the four", static_cast<DialogButtons>(5), 0, {"Gut"}, DialogResult::OK},
        {"a set outside the four, closed", static_cast<DialogButtons>(5), std::nullopt, {"Gut"}, DialogResult::OK},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::size_t before = user->seen.size();
        user->answerNext(row.click);
        Asking asking;
        ask(asking, row.what, row.buttons);
        EXPECT_EQ(answered(asking), row.answer);
        ASSERT_EQ(user->seen.size(), before + 1) << "one box per request";
        // The box's text is the caption argument of the request, not "The question", which lets
        // each row be recognised by its own name.
        EXPECT_EQ(user->seen.back().text, row.what);
        EXPECT_EQ(user->seen.back().buttons, row.shown);
    }
    // Lets the last box finish closing before the total is taken; eight rows must have produced
    // exactly eight boxes.
    ASSERT_TRUE(pumpQtUntil([&] { return !QApplication::activeModalWidget(); }));
    EXPECT_EQ(user->seen.size(), std::size(rows)) << "no handler showed a request again";
    EXPECT_TRUE(log.matching(kSecondAnswer).empty());
}

TEST_F(DelegateDialogTest, TheDelegatesHandlerAloneAnswersByTheTableAndLeavesAnAnsweredRequest)
{
    struct Row {
        DialogButtons buttons;
        std::optional<int> click;
        DialogResult answer;
    };
    // The value 9, like 5 in the test above, is expected to fall back to OK even when the box is
    // closed without a click.
    for (const Row& row : {Row{DialogButtons::OKCancel, 0, DialogResult::OK},
                           Row{DialogButtons::OKCancel, 1, DialogResult::Cancel},
                           Row{DialogButtons::YesNo, 0, DialogResult::Yes},
                           Row{DialogButtons::YesNoCancel, 2, DialogResult::Cancel},
                           Row{DialogButtons::YesNoCancel, std::nullopt, DialogResult::Cancel},
                           Row{static_cast<DialogButtons>(9), std::nullopt, DialogResult::OK}}) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(row.buttons) << " answered "
                                          << (row.click ? *row.click : -1));
        // Not raised: only the delegate sees it.
        const auto event = Dialogs::ShowDialogEvent::make(true, "Text", "Caption", row.buttons,
                                                          Dialogs::DialogStyle::Plain);
        // Queued before the call, because showModelEvent returns only after the box has been
        // answered and this thread could not add an answer meanwhile.
        user->answerNext(row.click);
        delegate->showModelEvent(event);
        ASSERT_TRUE(event->hasResult()) << "answered before the handler returns";
        EXPECT_EQ(event->getResult(), row.answer);
    }
    const std::size_t boxes = user->seen.size();
    const auto answeredAlready =
        Dialogs::ShowDialogEvent::make(true, "Text", "Answered", DialogButtons::YesNo, Dialogs::DialogStyle::Plain);
    // With its result already set, the request must open no box and keep No; the null event after
    // it must be ignored as well. The unchanged box count covers both calls.
    answeredAlready->setResult(DialogResult::No);
    delegate->showModelEvent(answeredAlready);
    delegate->showModelEvent(nullptr);
    EXPECT_EQ(user->seen.size(), boxes);
    EXPECT_EQ(answeredAlready->getResult(), DialogResult::No);
}

TEST_F(DelegateDialogTest, ARequestRaisedWhileABoxIsOpenIsShownAfterItCloses)
{
    CoreLogCapture log;
    Asking first;
    Asking second;
    bool secondAnsweredEarly = false;
    std::size_t boxesWhileFirstOpen = 0;
    // The second request comes while the first box is up; the first stays
    // up for two seconds, long enough for the second to arrive.
    user->keepOpen = std::chrono::seconds(2);
    user->opened = [&](QMessageBox& box) {
        // The callback runs for both boxes. Without this test the second box would start another
        // worker in the same Asking, and assigning over a joinable thread terminates the process.
        if (box.text() == QStringLiteral("First")) {
            ask(second, "Second", DialogButtons::YesNo);
            // Samples both values at the moment the first box closes; read any later, they could
            // already include the second box and its answer.
            QObject::connect(&box, &QDialog::finished, [&] {
                boxesWhileFirstOpen = user->seen.size();
                secondAnsweredEarly = second.done.load();
            });
        }
    };
    // The first box noticed takes 0, which is Yes, and the next takes 1, which is No, so the two
    // different results also show which request got which answer.
    user->answerNext(0);
    user->answerNext(1);
    ask(first, "First", DialogButtons::YesNo);
    EXPECT_EQ(answered(first), DialogResult::Yes);
    EXPECT_EQ(answered(second), DialogResult::No);
    EXPECT_EQ(boxesWhileFirstOpen, 1u) << "the second box waits for the first to close";
    EXPECT_FALSE(secondAnsweredEarly);
    // An ASSERT, because the lines below index both entries and would read past the end if a box
    // were missing.
    ASSERT_EQ(user->seen.size(), 2u);
    EXPECT_EQ(user->seen[0].text, "First");
    EXPECT_EQ(user->seen[1].text, "Second");
    EXPECT_TRUE(log.matching(kSecondAnswer).empty());
}

} // namespace
