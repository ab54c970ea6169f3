#pragma once
// Tells that the forms engine met an error it cannot go on from.
// It exists only in the bridge: raised and heard on one of the bus's
// bridge-only dispatchers, never handed to the core. What it carries comes
// with the forms host's handling of it.

namespace Pontrel {

class FormFatalErrorEvent {
public:
    virtual ~FormFatalErrorEvent() = default;
};

} // namespace Pontrel
