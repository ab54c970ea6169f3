// The program's workflow machine while the workflow controllers are not
// part of it: it enters no state and lets every event pass, logging each
// at DEBUG on "StateMachine". The controllers' machine, once linked, takes
// precedence (it comes first on the link line, and this object is only
// pulled when nothing else defines the maker).

#include "Keldar/Workflow/ApplicationStateMachine.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/EventBus.h"

#include <boost/make_shared.hpp>

namespace {

class StatelessWorkflowMachine : public ApplicationStateMachine {
public:
    void start() override { ZYR_DEBUG("StateMachine", "No workflow states to enter"); }
    void stop() override {}
    void processEvent(const EventPtr& event) override
    {
        ZYR_DEBUG("StateMachine", "No workflow state takes {0}", EventBus::getEventTypeName(event));
    }
};

} // namespace

boost::shared_ptr<ApplicationStateMachine> ApplicationStateMachine::make()
{
    return boost::make_shared<StatelessWorkflowMachine>();
}
