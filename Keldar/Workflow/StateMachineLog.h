#pragma once
// The log lines of the state-machine base, kept out of the header that
// carries Boost.MSM. Each checks the "StateMachine" channel's threshold
// before the caller builds any type name.

#include <functional>
#include <string>

namespace StateMachine {
namespace detail {

using NameOf = std::function<std::string()>;

void print_entry(const NameOf& machine, const NameOf& state, const NameOf& event);
void print_exit(const NameOf& machine, const NameOf& state, const NameOf& event);
// ERROR: the event has no row from the active state.
void print_no_transition(const NameOf& machine, const NameOf& event, int state);
// Reports the exception being handled; call only inside a catch block.
void print_unexpected_exception(const NameOf& machine, const NameOf& event);

} // namespace detail
} // namespace StateMachine
