// The terminate screen of the workflow machine: a headless program has no
// screen to show. In a file of its own so that a test program can define
// the hook for itself.

#include "Keldar/Workflow/TerminateController.h"

void TerminateController::showTerminateScreen(const AppEvents::NeedRestart& /*event*/) {}
