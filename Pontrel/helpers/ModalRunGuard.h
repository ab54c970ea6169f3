#pragma once
// ModalRunGuard: held on the GUI thread around every modal run of a Qt
// window, it tells the Qt driver of the main loop (QtMainRunLoopDriver)
// what may run while that window's own event loop turns:
// - MessageBox (alerts, trust prompts): nothing of the main loop. Posted
//   tasks and due timers wait in the main loop and run, in their order, once
//   the box closes; a handler of a second request finds the first answered.
// - LiveWindow (a modal window that shows live data or lets handlers run:
//   error, confirmation and name dialogs, choosers): posted tasks and common
//   timers run; only the timers of the loop's default mode (the core
//   scheduler's) wait.
// Nested guards hold the strongest strength among them. Releasing the last
// guard of a strength wakes the driver, so what waited runs at once.
//
// The guard holds nothing against a nested turn the core makes itself
// (a yield of the main thread turns the loop directly), nor without Qt.
//
// Threads: the GUI thread only.

#include <optional>

namespace Pontrel {

class ModalRunGuard {
public:
    enum class Strength { LiveWindow, MessageBox };

    explicit ModalRunGuard(Strength strength);
    ~ModalRunGuard();
    ModalRunGuard(const ModalRunGuard&) = delete;
    ModalRunGuard& operator=(const ModalRunGuard&) = delete;

    // The strongest strength held now; nothing when no guard is held.
    static std::optional<Strength> held();

private:
    Strength strength_;
};

} // namespace Pontrel
