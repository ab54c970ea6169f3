/*
 * Keeps a one-way cancelled flag under the token's monitor and announces only its first change.
 */
#include "Halvik/Async/DelayToken.h"

namespace Halvik {

DelayToken::DelayToken() : cancelEvent_(std::make_shared<EventDispatcher<NoParams>>())
{
}

void DelayToken::cancel()
{
    bool first = synchronized(*this, [&] {
        if (cancelled_) {
            return false;
        }
        cancelled_ = true;
        return true;
    });
    // Dispatching waits until the block above has left the monitor, so posting does not prolong
    // that hold.
    if (first) {
        cancelEvent_->dispatch(NoParams::instance());
    }
}

void DelayToken::cancelOrInterrupt()
{
    cancel();
}

bool DelayToken::isCancelled() const
{
    return synchronized(*this, [&] { return cancelled_; });
}

} // namespace Halvik
