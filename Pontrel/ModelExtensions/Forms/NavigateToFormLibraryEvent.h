#pragma once
// Asks the user interface to show a form library.
// It exists only in the bridge: raised and heard on one of the bus's
// bridge-only dispatchers, never handed to the core. What it carries comes
// with the forms host's handling of it.

namespace Pontrel {

class NavigateToFormLibraryEvent {
public:
    virtual ~NavigateToFormLibraryEvent() = default;
};

} // namespace Pontrel
