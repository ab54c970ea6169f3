#pragma once
// Tells that a form instance is now on screen.
// It exists only in the bridge: raised and heard on one of the bus's
// bridge-only dispatchers, never handed to the core. What it carries comes
// with the forms host's handling of it.

namespace Pontrel {

class FormInstanceHasBeenDisplayedEvent {
public:
    virtual ~FormInstanceHasBeenDisplayedEvent() = default;
};

} // namespace Pontrel
