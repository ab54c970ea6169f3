#pragma once
// Dialogs::ShowDialogEvent: the core's request to the user interface to show
// a message or ask a question, with a one-shot result slot. The request
// (texts, buttons, style, modality) is fixed at construction. The result is
// set once, by the first setResult, from any thread; every thread blocked in
// getResult then wakes, and later calls return the same result at once.
// Nothing bounds the wait: an unanswered dialog keeps its waiters waiting.
//
// Subscribers listen under the event id of Dialogs::ShowDialogEvent (the
// interface, not the implementation); makeAndRaise delivers on the UI
// thread. A caller on the UI thread must keep the run loop turning
// (WorkQueue::yieldUIThreadUntil with hasResult) instead of blocking in
// getResult, or the dialog can never be answered.

#include "Keldar/Interface/Dialogs.h"
#include "Ostrum/Event.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace Dialogs {

class ShowDialogEvent;
using ShowDialogEventPtr = boost::shared_ptr<ShowDialogEvent>;

class ShowDialogEvent : public Event {
public:
    virtual std::string getCaption() const = 0;
    virtual std::string getText() const = 0;
    virtual DialogButtons getButtons() const = 0;
    virtual DialogStyle getStyle() const = 0;
    virtual bool isModal() const = 0;
    // Waits at most 1 ms for a result.
    virtual bool hasResult() const = 0;
    // Blocks until a result is set.
    virtual DialogResult getResult() const = 0;
    // Only the first call has effect; later ones are logged.
    virtual void setResult(DialogResult result) = 0;

    // The message text comes before the caption. Not raised.
    static ShowDialogEventPtr make(bool modal, const std::string& text, const std::string& caption,
                                   DialogButtons buttons, DialogStyle style);
    // Made and raised on the shared bus for the UI thread.
    static ShowDialogEventPtr makeAndRaise(bool modal, const std::string& text, const std::string& caption,
                                           DialogButtons buttons, DialogStyle style);
};

} // namespace Dialogs
