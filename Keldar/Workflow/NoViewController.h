#pragma once
// NoViewController: the no-view state of the application's workflow
// machine, for the time the platform has no view to show. While in it every
// first-sync confirmation is refused; back in the foreground it decides
// whether the user is logged out (background time over the policy's
// limit), returned to browsing, or sent back to the login screen.
//
// The machine drives the hooks from its thread; the refusal runs on the
// thread that delivers the ConfirmSync. No state besides its subscriptions.

#include "Keldar/Workflow/StateMachineState.h"
#include "Ostrum/HasEventHandlers.h"

#include <boost/shared_ptr.hpp>

class ConfirmSync;

namespace AppEvents {
class BecameForeground;
class ConfigBecameForeground;
class ViewDestroyed;
} // namespace AppEvents

class NoViewController : public StateMachine::SimpleState<NoViewController>, public HasEventHandlers {
public:
    NoViewController() = default;
    ~NoViewController() override;
    NoViewController(const NoViewController&) = delete;
    NoViewController& operator=(const NoViewController&) = delete;

    // Ends the refusal of confirmations with the state.
    void exit() override;

    // Starts refusing first-sync confirmations.
    void event(const AppEvents::ViewDestroyed& event);
    // Stops refusing, then logs out, restores browsing or restores the
    // login screen.
    void event(const AppEvents::BecameForeground& event);
    // Feeds AppEvents::RestoreConfig.
    void event(const AppEvents::ConfigBecameForeground& event);

    void rejectConfirmSync(const boost::shared_ptr<ConfirmSync>& event);
};
