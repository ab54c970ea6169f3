#pragma once
// RouteFault: the faults a model's route can be switched to, as a failing
// server shows them: an internal error, or a connection dropped after the
// request was read. A model answers its own reply under None.

#include "TestSupport/Loopback/LoopbackServer.h"

namespace VelmorTest {

enum class RouteFault { None, ServerError, CloseWithoutAnswer };

// The reply of a fault other than None.
inline Reply routeFaultReply(RouteFault fault)
{
    if (fault == RouteFault::CloseWithoutAnswer) {
        Reply dropped;
        dropped.closeWithoutAnswer = true;
        return dropped;
    }
    return Reply::text(500, "Internal Server Error");
}

} // namespace VelmorTest
