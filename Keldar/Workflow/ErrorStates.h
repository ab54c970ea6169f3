#pragma once
// The states of the application machine's second region, which watches for
// failures that end the program's use.

#include <boost/msm/front/states.hpp>

namespace ErrorStates {

// Nothing has gone wrong: no entry or exit behaviour, no log line.
struct AllOkay : boost::msm::front::state<> {};

} // namespace ErrorStates
