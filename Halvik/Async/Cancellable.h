#pragma once
// Cancellable: something that can be called off, announcing it once on
// cancelEvent(). Any thread may call.

#include "Halvik/Async/EventDispatcher.h"
#include "Halvik/Async/NoParams.h"

#include <memory>

namespace Halvik {

class Cancellable {
public:
    virtual ~Cancellable() = default;
    virtual const std::shared_ptr<EventDispatcher<NoParams>>& cancelEvent() const = 0;
    virtual void cancel() = 0;
    virtual void cancelOrInterrupt() = 0;
    virtual bool isCancelled() const = 0;
};

} // namespace Halvik
