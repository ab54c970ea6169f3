/*
 * Tests ShowDialogEvent, a dialog request that also carries its answer: one thread raises it and
 * blocks in getResult() until another calls setResult(). The first tests use the object alone, the
 * last two send it over the event bus to a DialogTestResponder that plays the user interface. In
 * those the test thread has to pump the main loop, or the dialog would not be delivered.
 */
#include "Keldar/Interface/ShowDialogEvent.h"

#include "Keldar/Interface/ShowDialogEventImpl.h"
#include "Keldar/Interface/tests/DialogTestResponder.h"
#include "Ostrum/EventBus.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using Dialogs::DialogButtons;
using Dialogs::DialogResult;
using Dialogs::DialogStyle;
using Dialogs::ShowDialogEvent;

TEST(ShowDialogEvent, CarriesTheRequestTextBeforeCaption)
{
    const auto dialog = ShowDialogEvent::make(true, "The document changed on the server.", "Document updated",
                                              DialogButtons::YesNo, DialogStyle::Question);
    EXPECT_EQ(dialog->getText(), "The document changed on the server.");
    EXPECT_EQ(dialog->getCaption(), "Document updated");
    EXPECT_EQ(dialog->getButtons(), DialogButtons::YesNo);
    // Pins the numeric value of the style, so reordering the enumerators would be noticed.
    EXPECT_EQ(static_cast<int>(dialog->getStyle()), 2);
    EXPECT_TRUE(dialog->isModal());
}

TEST(ShowDialogEvent, ABlockedWaiterWakesWithTheAnswer)
{
    const auto dialog = ShowDialogEvent::make(false, "text", "caption", DialogButtons::YesNo, DialogStyle::Question);
    EXPECT_FALSE(dialog->hasResult());

    std::atomic<bool> waiting{false};
    auto waiter = std::async(std::launch::async, [&] {
        // Set just before the blocking call, so the flag proves only that the thread has started.
        // The timed wait below shows that no answer has come back yet.
        waiting = true;
        return dialog->getResult();
    });
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return waiting.load(); }));
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);

    std::thread answering([&] { dialog->setResult(DialogResult::Yes); });
    answering.join();
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(static_cast<int>(waiter.get()), 3);
    EXPECT_TRUE(dialog->hasResult());
    EXPECT_EQ(dialog->getResult(), DialogResult::Yes);
    // Reading the result doesn't use it up, so it can be asked for repeatedly.
    EXPECT_EQ(dialog->getResult(), DialogResult::Yes);
}

TEST(ShowDialogEvent, OnlyTheFirstResultCounts)
{
    VelmorTest::CoreLogCapture log;
    const auto dialog = ShowDialogEvent::make(true, "text", "caption", DialogButtons::YesNoCancel, DialogStyle::Question);
    dialog->setResult(DialogResult::Yes);
    // A promise can be filled only once. The second attempt raises future_error inside
    // setResult(), which logs it and keeps the first answer.
    dialog->setResult(DialogResult::No);
    EXPECT_EQ(dialog->getResult(), DialogResult::Yes);
    const auto lines = log.onChannel("ShowDialogEventImpl");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "setting dialog result raised future_error");
    EXPECT_EQ(lines[0].level, "ERROR");
}

TEST(ShowDialogEvent, RaisedDialogsReachTheUserInterfaceOnItsThread)
{
    VelmorTest::DialogTestResponder responder({DialogResult::No});
    // A worker asks and waits, as the core does off the UI thread.
    auto asking = std::async(std::launch::async, [] {
        const auto dialog = ShowDialogEvent::makeAndRaise(true, "Rebuild the index?", "Index", DialogButtons::YesNo,
                                                          DialogStyle::Question);
        return dialog->getResult();
    });
    // The worker can't finish until its dialog is answered from this thread's main loop, so a
    // plain get() here would block for good. The zero wait only polls.
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil(
        [&] { return asking.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(asking.get(), DialogResult::No);

    const auto dialogs = responder.dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0]->getText(), "Rebuild the index?");
    EXPECT_EQ(dialogs[0]->getCaption(), "Index");
    EXPECT_TRUE(responder.allOnUIThread());
}

TEST(ShowDialogEvent, RaisedUnderTheInterfacesEventId)
{
    std::atomic<int> received{0};
    // Subscribes under the type of the implementation class. The event goes out under the
    // interface's id, so this handler must stay at zero.
    EventBus::sharedInstance().subscribe([&](const EventPtr&) { ++received; }, 991,
                                         typeid(Dialogs::ShowDialogEventImpl));
    // Without scripted answers the responder only records the dialog.
    VelmorTest::DialogTestResponder responder;
    const auto dialog
        = ShowDialogEvent::makeAndRaise(false, "Invalid link", "Link", DialogButtons::OK, DialogStyle::Error);
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return responder.dialogs().size() == 1; }));
    // Compares pointers: the handler gets the very object the caller holds, so an answer set on
    // one side is seen on the other.
    EXPECT_EQ(responder.dialogs()[0], dialog);
    // Past the script: recorded, left for the test to answer.
    EXPECT_FALSE(dialog->hasResult());
    // Drained first, so that an event still under way would be counted before the check for zero.
    EXPECT_TRUE(VelmorTest::drainNamedQueues());
    EXPECT_EQ(received.load(), 0);
    EventBus::sharedInstance().unsubscribe(991);
}
