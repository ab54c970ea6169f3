#pragma once
// HeadlessDialogs: while it lives, answers every dialog request
// (Dialogs::ShowDialogEvent) on the main thread with its least committing
// choice: No for a yes/no question, Cancel where there is a Cancel button,
// OK when OK is the only button. Without a user interface nobody else
// would answer, and a caller waiting for the answer would wait for ever.
// Each answer is logged with the dialog's caption at WARN on
// "ApplicationIOS".
//
// Make and destroy it on the main thread; a request raised after the
// destructor is no longer answered.

#include "Keldar/Interface/Dialogs.h"
#include "Ostrum/HasEventHandlers.h"

class HeadlessDialogs {
public:
    HeadlessDialogs();
    ~HeadlessDialogs();
    HeadlessDialogs(const HeadlessDialogs&) = delete;
    HeadlessDialogs& operator=(const HeadlessDialogs&) = delete;

    static Dialogs::DialogResult answerFor(Dialogs::DialogButtons buttons);

private:
    HasEventHandlers handlers_;
};
