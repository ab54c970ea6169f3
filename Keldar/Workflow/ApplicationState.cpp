#include "Keldar/Workflow/ApplicationState.h"

#include "Ostrum/Debug/Debug.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/Task/WorkQueue.h"

#include <mutex>
#include <vector>

namespace {

std::mutex& appStateSlotMutex()
{
    static std::mutex* const mutex = new std::mutex();
    return *mutex;
}

// Every machine made, the current one last. Never freed: a controller's bus
// handler or UI task may still run after its ApplicationState is gone, and
// at exit the states would unsubscribe and log through singletons that
// static destruction may already have removed.
std::vector<ApplicationStateMachinePtr>& appStateMachines()
{
    static auto* const machines = new std::vector<ApplicationStateMachinePtr>();
    return *machines;
}

ApplicationStateMachinePtr appStateKeep(ApplicationStateMachinePtr machine)
{
    std::lock_guard<std::mutex> lock(appStateSlotMutex());
    appStateMachines().push_back(machine);
    return machine;
}

} // namespace

ApplicationState::ApplicationState() : ApplicationState(ApplicationStateMachine::make()) {}

ApplicationState::ApplicationState(ApplicationStateMachinePtr machine) : machine_(appStateKeep(std::move(machine))) {}

ApplicationState::~ApplicationState() = default;

ApplicationStateMachinePtr ApplicationState::currentMachine()
{
    std::lock_guard<std::mutex> lock(appStateSlotMutex());
    return appStateMachines().empty() ? ApplicationStateMachinePtr() : appStateMachines().back();
}

void ApplicationState::start()
{
    machine_->start();
}

void ApplicationState::stop()
{
    machine_->stop();
}

void ApplicationState::processEvent(const EventPtr& event)
{
    WorkQueue::sharedInstance().performOnMainWorkerThread([machine = machine_, event] {
        try {
            machine->processEvent(event);
            EventBus::sharedInstance().raise(event, DispatchType::MainWorkerThread);
        } catch (...) {
            // An event the machine failed on is not raised.
            ZYR_LOG_EXCEPTION("EventProcessor", "Unexpected exception processing application event");
        }
    });
}

void ApplicationState::processEventSynchronously(const EventPtr& event)
{
    machine_->processEvent(event);
}
