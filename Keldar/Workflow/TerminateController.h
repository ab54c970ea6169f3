#pragma once
// TerminateController: the terminate state of the application's workflow
// machine. A NeedRestart takes the machine there, and from then on it takes
// no event. Telling the user that the program must be restarted is the
// platform's: it defines showTerminateScreen, which the state calls with the
// event on entering.

namespace AppEvents {
class NeedRestart;
}

class TerminateController {
public:
    static void showTerminateScreen(const AppEvents::NeedRestart& event);
};
