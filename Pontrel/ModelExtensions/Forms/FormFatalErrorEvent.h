#pragma once
// Tells that the forms engine met an error it cannot go on from.
// It exists only in the bridge: raised and heard on one of the bus's
// bridge-only dispatchers, never handed to the core.

#include <string>

namespace Pontrel {

class FormFatalErrorEvent {
public:
    explicit FormFatalErrorEvent(std::string message) : message(std::move(message)) {}
    virtual ~FormFatalErrorEvent() = default;

    const std::string message;
};

} // namespace Pontrel
