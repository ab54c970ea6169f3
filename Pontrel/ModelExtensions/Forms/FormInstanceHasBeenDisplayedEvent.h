#pragma once
// Tells that a form instance is now on screen; a subscriber may replace
// the instance it carries.
// It exists only in the bridge: raised and heard on one of the bus's
// bridge-only dispatchers, never handed to the core.

#include <memory>

namespace Pontrel {

class FormInstance;

class FormInstanceHasBeenDisplayedEvent {
public:
    explicit FormInstanceHasBeenDisplayedEvent(std::shared_ptr<FormInstance> formInstance = nullptr)
        : formInstance(std::move(formInstance))
    {
    }
    virtual ~FormInstanceHasBeenDisplayedEvent() = default;

    std::shared_ptr<FormInstance> formInstance;
};

} // namespace Pontrel
