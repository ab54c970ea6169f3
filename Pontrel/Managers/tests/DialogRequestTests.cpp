// Dialog requests of the core (Application::showDialog) answered by the
// services' alert manager: by the button chosen, by the set's last button
// for anything else, once per request, and without a user.

#include "Pontrel/Managers/AlertManagerOSX.h"
#include "Pontrel/application/EventBusStatics.h"
#include "Pontrel/application/InteropInit.h"

#include "Halvik/Async/VelmorDocsWorkQueues.h"
#include "Halvik/Async/WorkQueues.h"
#include "Keldar/Application.h"
#include "Keldar/Interface/tests/DialogTestResponder.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/Qt/QtTestSupport.h"
#include "TestSupport/TestSupport.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMessageBox>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

using Dialogs::DialogButtons;
using Dialogs::DialogResult;
using Dialogs::DialogStyle;

namespace {

class DialogRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VelmorTest::useShippedResources();
        Pontrel::InteropInit::load();
        alerts = Pontrel::AlertManager::instance();
    }
    // The tests share the alert manager, so a prepared answer left unused could otherwise reach
    // the next test's request.
    void TearDown() override { alerts->dismissNextWithButton.reset(); }

    // A request raised on a worker thread, its answer awaited there while
    // the main loop turns here.
    DialogResult askFromAWorker(const std::string& caption, std::int32_t buttons, std::int32_t style = 0)
    {
        std::atomic<bool> done{false};
        DialogResult result{};
        std::thread worker([&] {
            result = getApp()->showDialog(true, "The question", caption, static_cast<DialogButtons>(buttons),
                                          static_cast<DialogStyle>(style));
            done = true;
        });
        const bool answered = VelmorTest::pumpMainLoopUntil([&] { return done.load(); });
        worker.join();
        EXPECT_TRUE(answered);
        return result;
    }

    // Every hop of an event: the core's workers, the bridge's delivery
    // queue and the main queue.
    static bool settle()
    {
        return VelmorTest::drainQueues({Halvik::WorkQueues::Main(), Halvik::WorkQueues::Background(),
                                        Halvik::VelmorDocsWorkQueues::mainWorkerQueue(),
                                        Pontrel::EventBusStatics::workQueue()});
    }

    std::shared_ptr<Pontrel::AlertManagerOSX> alerts;
};

// std::future_error is what a promise throws when its result is set a second time, so this log
// text marks a request answered twice. The tests look for it after settle(), when a late second
// answer would have arrived.
constexpr const char* refusedAnswer = "setting dialog result raised future_error";

} // namespace

TEST_F(DialogRequestTest, ARequestIsAnsweredWithTheButtonChosenAndAnythingElseWithTheSetsLastButton)
{
    VelmorTest::CoreLogCapture capture;
    struct Row {
        std::int32_t buttons;
        std::int32_t style;
        std::int64_t dismiss;
        DialogResult answer;
    };
    // For set 3, 1000 gives Yes and 1002 gives Cancel; for set 2, 1001 gives No. No set here has a
    // button for 1005, so the last one answers: Cancel for sets 3 and 1, No for 2, OK for 0.
    for (const Row& row : {Row{3, 0, 1002, DialogResult::Cancel}, Row{3, 0, 1000, DialogResult::Yes},
                           Row{2, 6, 1000, DialogResult::Yes}, Row{2, 6, 1001, DialogResult::No},
                           Row{3, 0, 1005, DialogResult::Cancel}, Row{2, 0, 1005, DialogResult::No},
                           Row{1, 0, 1005, DialogResult::Cancel}, Row{0, 0, 1005, DialogResult::OK}}) {
        SCOPED_TRACE(::testing::Message() << row.buttons << " answered " << row.dismiss);
        alerts->dismissNextWithButton = row.dismiss;
        EXPECT_EQ(askFromAWorker("Caption", row.buttons, row.style), row.answer);
    }
    ASSERT_TRUE(settle());
    EXPECT_TRUE(capture.matching(refusedAnswer).empty());
}

TEST_F(DialogRequestTest, OnTheMainThreadTheCoreTurnsTheLoopWhileTheBoxWaitsForItsClick)
{
    VelmorTest::qtApplication();
    std::string caption;
    // The click is arranged first, since showDialog() does not return on this thread until it has
    // an answer. Buttons count from 0, so 1 picks No out of Yes, No and Cancel. The box's text is
    // the third argument of showDialog(), not the second.
    VelmorTest::answerModalBox(1, [&](QMessageBox& box) { caption = box.text().toStdString(); });
    const DialogResult answer = getApp()->showDialog(true, "Delete the draft?", "Drafts", DialogButtons::YesNoCancel,
                                                     DialogStyle::Question);
    EXPECT_EQ(answer, DialogResult::No);
    EXPECT_EQ(caption, "Drafts");
}

TEST_F(DialogRequestTest, ARequestAnsweredFirstByAnotherHandlerShowsNoBoxAndIsNotAnsweredAgain)
{
    VelmorTest::qtApplication();
    VelmorTest::CoreLogCapture capture;
    VelmorTest::DialogTestResponder responder({DialogResult::No});
    bool boxShown = false;
    // Clicking closes an unexpected box, so the test can report it through boxShown instead of
    // waiting on it.
    VelmorTest::whenModalBoxOpens([&](QMessageBox& box) {
        boxShown = true;
        VelmorTest::clickBoxButton(box, 0);
    });
    EXPECT_EQ(askFromAWorker("Answered elsewhere", 2), DialogResult::No);
    // Settling comes before the checks, because a box could still open after the first answer has
    // come back.
    ASSERT_TRUE(settle());
    EXPECT_FALSE(boxShown);
    EXPECT_EQ(responder.dialogs().size(), 1u);
    EXPECT_TRUE(capture.matching(refusedAnswer).empty());
}

TEST_F(DialogRequestTest, WithoutAUserEachRequestIsAnsweredOnceWithItsLastButtonAndOneWarning)
{
    VelmorTest::CoreLogCapture capture;
    struct Row {
        std::int32_t buttons;
        DialogResult answer;
    };
    for (const Row& row : {Row{0, DialogResult::OK}, Row{1, DialogResult::Cancel}, Row{2, DialogResult::No},
                           Row{3, DialogResult::Cancel}}) {
        // The button number makes the caption, and with it the warning text, unique to the row.
        // One match for "Nobody there 2" therefore means one warning for that request.
        const std::string caption = "Nobody there " + std::to_string(row.buttons);
        SCOPED_TRACE(caption);
        EXPECT_EQ(askFromAWorker(caption, row.buttons), row.answer);
        const auto warnings = capture.matching("No user to answer the dialog \"" + caption + "\": declined");
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings.front().level, "WARN");
    }
    ASSERT_TRUE(settle());
    EXPECT_TRUE(capture.matching(refusedAnswer).empty());
    // This test makes no Qt application, which is the condition for declining, and handling the
    // requests must not have created one.
    EXPECT_FALSE(VelmorTest::qtApplicationExists());
}
