#pragma once
// The modal run of a dialog that shows live data or lets handlers run
// (error, confirmation and name dialogs): inside the live-window guard, so
// main-loop tasks and ordinary timers go on while only the core scheduler's
// timers wait until the dialog ends. Message boxes opened from inside hold
// everything, as their own guard says.
//
// Threads: the GUI thread only.

class QDialog;
class QWidget;

// QDialog::exec() under the guard; its result. The window active before
// is active again after, when nothing else took the activation.
int execLiveModal(QDialog& dialog);

// The same hand-back for a modeless dialog, when it finishes; call it
// before showing the dialog.
void returnActivationWhenFinished(QDialog& dialog);

// From now on, a window of the program that goes while it is the active
// one (a dialog, a message box, a popup menu, the preview window) hands the
// activation, when nothing else took it, to the dialog still open, else to
// the window it came over, else to `home`. A window manager does that
// itself; nothing does without one.
void keepActivationAfterTransientWindows(QWidget& home);
