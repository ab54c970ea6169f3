#pragma once
// Stands in for the application shell's answers to the user-action events
// (the shell answers them in the program): each event is handed to the main thread, where
// - InteractionRequired: an action with the name facet gets a new-name
//   window, kept (replacing an earlier one) and shown; else one with the
//   confirmation facet runs the confirmation window modally, and on OK is
//   confirmed and executed; others are ignored;
// - Started: the action's progress window is shown;
// - Finished: the progress window is dismissed; a succeeded "Rename" counts
//   a back-and-forward of the navigation, a failed action runs the error
//   window.
// Make it on the main thread; it ends its subscriptions when destroyed.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LiveModalRun.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/NodeActionWrapperOSX.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/FileOperationConfirmationWindowController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/GetNewNameWindowController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/ServerActionErrorWindowController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/ServerActionProgressWindowController.h"

#include "Halvik/Async/MainRunLoop.h"
#include "Keldar/Data/UserAction.h"
#include "Keldar/Util/ActionRequiringConfirmation.h"
#include "Keldar/Util/ActionRequiringName.h"
#include "Keldar/Workflow/UserActionEvents.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/HasEventHandlers.h"
#include "TestSupport/Core/SettledSubscriptions.h"

#include <atomic>
#include <memory>

namespace VelmorTest {

class UserActionWindowsStandIn : private HasEventHandlers {
public:
    UserActionWindowsStandIn()
    {
        on<UserActionEvents::UserActionInteractionRequired>(&UserActionWindowsStandIn::onInteractionRequired);
        on<UserActionEvents::UserActionStarted>(&UserActionWindowsStandIn::onStarted);
        on<UserActionEvents::UserActionFinished>(&UserActionWindowsStandIn::onFinished);
    }
    ~UserActionWindowsStandIn()
    {
        *alive_ = false;
        unsubscribeAndSettle(*this);
    }

    std::unique_ptr<GetNewNameWindowController> getName;
    int confirmationResults = 0;
    int lastConfirmationResult = 1;
    int started = 0;
    int finished = 0;
    int renameRefreshes = 0;

private:
    using Handler = void (UserActionWindowsStandIn::*)(const boost::shared_ptr<UserAction>&);

    template <class E>
    void on(Handler handler)
    {
        EventBus::sharedInstance().subscribe(
            [this, handler, alive = alive_](const EventPtr& event) {
                const auto* about = dynamic_cast<const UserActionEvents::UserActionEvent*>(event.get());
                const boost::shared_ptr<UserAction> action = about ? about->getAction() : nullptr;
                Halvik::MainRunLoop::shared().post([this, handler, alive, action] {
                    if (*alive && action) {
                        (this->*handler)(action);
                    }
                });
            },
            nextHandlerId(), typeid(E));
    }

    void onInteractionRequired(const boost::shared_ptr<UserAction>& action)
    {
        if (action->actionRequiringName()) {
            getName = std::make_unique<GetNewNameWindowController>(action);
            getName->show();
            getName->activateWindow();
            return;
        }
        if (const auto confirmation = action->actionRequiringConfirmation()) {
            FileOperationConfirmationWindowController window(action);
            const int result = execLiveModal(window);
            ++confirmationResults;
            lastConfirmationResult = result;
            if (result == FileOperationConfirmationWindowController::OkResult) {
                confirmation->setConfirmed();
                action->execute();
            }
        }
    }

    void onStarted(const boost::shared_ptr<UserAction>& action)
    {
        ++started;
        ServerActionProgressWindowController::displayProgressWindowForAction(
            NodeActionWrapperOSX::modelWithUserAction(action));
    }

    void onFinished(const boost::shared_ptr<UserAction>& action)
    {
        ++finished;
        const auto wrapper = NodeActionWrapperOSX::modelWithUserAction(action);
        ServerActionProgressWindowController::dismissProgressWindow();
        if (wrapper->hasSucceeded()) {
            renameRefreshes += wrapper->name() == "Rename" ? 1 : 0;
        } else {
            ServerActionErrorWindowController::displayErrorWindowForAction(wrapper);
        }
    }

    const std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

} // namespace VelmorTest
