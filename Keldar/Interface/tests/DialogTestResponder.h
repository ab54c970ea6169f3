#pragma once
// Stands in for the user in tests: while it lives, every raised
// Dialogs::ShowDialogEvent is recorded and answered with the next scripted
// result, in order. Once the script is used up, dialogs are recorded and left
// unanswered (a test may answer them itself). Dialog waits have no time
// limit, so a test that raises a dialog must script its answer first.
//
// Dialogs are delivered on the UI thread: the test's main thread must turn
// the main loop (VelmorTest::pumpMainLoopUntil) for the responder to see
// them. Any thread may read what it recorded.

#include "Keldar/Interface/ShowDialogEvent.h"
#include "Ostrum/HasEventHandlers.h"

#include <deque>
#include <mutex>
#include <vector>

namespace VelmorTest {

class DialogTestResponder {
public:
    explicit DialogTestResponder(std::deque<Dialogs::DialogResult> script = {});
    ~DialogTestResponder();
    DialogTestResponder(const DialogTestResponder&) = delete;
    DialogTestResponder& operator=(const DialogTestResponder&) = delete;

    // Appends an answer to the script.
    void answerNext(Dialogs::DialogResult result);
    // The dialogs seen so far, in the order they arrived.
    std::vector<Dialogs::ShowDialogEventPtr> dialogs() const;
    // Whether each dialog arrived on the UI thread.
    bool allOnUIThread() const;

private:
    void onDialog(const EventPtr& event);

    mutable std::mutex mutex_;
    std::deque<Dialogs::DialogResult> script_;
    std::vector<Dialogs::ShowDialogEventPtr> dialogs_;
    bool allOnUIThread_ = true;
    HasEventHandlers handlers_;
};

} // namespace VelmorTest
