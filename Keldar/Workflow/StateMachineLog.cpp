#include "Keldar/Workflow/StateMachineLog.h"

#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "Ostrum/Debug/Debug.h"

#include <fmt/format.h>

namespace {

const char* const kStateMachineChannel = "StateMachine";

bool stateMachineShows(Zyr::Channel::EMessageLevel level)
{
    static const boost::shared_ptr<Zyr::Channel> channel = Zyr::ChannelContainer::GetChannel(kStateMachineChannel);
    return channel->GetThreshold() <= level;
}

} // namespace

namespace StateMachine {
namespace detail {

void print_entry(const NameOf& machine, const NameOf& state, const NameOf& event)
{
    if (stateMachineShows(Zyr::Channel::DEBUG)) {
        ZYR_DEBUG(kStateMachineChannel, "{0} entering state {1} due to event: {2}", machine(), state(), event());
    }
}

void print_exit(const NameOf& machine, const NameOf& state, const NameOf& event)
{
    if (stateMachineShows(Zyr::Channel::DEBUG)) {
        ZYR_DEBUG(kStateMachineChannel, "{0} leaving state {1} due to event: {2}", machine(), state(), event());
    }
}

void print_no_transition(const NameOf& machine, const NameOf& event, int state)
{
    if (stateMachineShows(Zyr::Channel::ERROR)) {
        ZYR_ERROR(kStateMachineChannel, "{0} has no available transition for event {1} from state {2}", machine(),
                  event(), state);
    }
}

void print_unexpected_exception(const NameOf& machine, const NameOf& event)
{
    ZYR_LOG_EXCEPTION(kStateMachineChannel, fmt::format("{0} event {1} caused unexpected exception", machine(), event()));
}

} // namespace detail
} // namespace StateMachine
