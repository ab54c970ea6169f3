#pragma once
// Asks the user interface to show a form instance, opening its library
// first when ensureLibraryOpened is set.
// It exists only in the bridge: raised and heard on one of the bus's
// bridge-only dispatchers, never handed to the core.

#include <memory>

namespace Pontrel {

class FormInstance;

class NavigateToFormInstanceEvent {
public:
    explicit NavigateToFormInstanceEvent(std::shared_ptr<FormInstance> formInstance, bool ensureLibraryOpened = false)
        : formInstance(std::move(formInstance)), ensureLibraryOpened(ensureLibraryOpened)
    {
    }
    virtual ~NavigateToFormInstanceEvent() = default;

    const std::shared_ptr<FormInstance> formInstance;
    const bool ensureLibraryOpened;
};

} // namespace Pontrel
