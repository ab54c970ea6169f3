#pragma once
// Asks the user interface to show a form library.
// It exists only in the bridge: raised and heard on one of the bus's
// bridge-only dispatchers, never handed to the core.

#include <memory>

namespace Pontrel {

class FormLibrary;

class NavigateToFormLibraryEvent {
public:
    explicit NavigateToFormLibraryEvent(std::shared_ptr<FormLibrary> formLibrary) : formLibrary(std::move(formLibrary)) {}
    virtual ~NavigateToFormLibraryEvent() = default;

    const std::shared_ptr<FormLibrary> formLibrary;
};

} // namespace Pontrel
