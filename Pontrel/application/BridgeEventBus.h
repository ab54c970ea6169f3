#pragma once
// BridgeEventBus: the bridge's one event bus, held by ApplicationServices.
// Besides a dispatcher per core event class (made on first access, see
// BaseBridgeEventBus) it has four dispatchers of events that exist only in
// the bridge: made with the bus, on Halvik's "Event Queue" (4 threads), and
// raising on them delivers locally; the core hears nothing of them.
// Any thread may use the dispatchers.

#include "Pontrel/generated/Wrappers/BaseBridgeEventBus.h"

#include "Halvik/Async/EventDispatcher.h"

#include <memory>

namespace Pontrel {

class FormInstanceHasBeenDisplayedEvent;
class NavigateToFormLibraryEvent;
class NavigateToFormInstanceEvent;
class FormFatalErrorEvent;

class BridgeEventBus : public BaseBridgeEventBus {
public:
    template <class E>
    using LocalDispatcher = std::shared_ptr<Halvik::EventDispatcher<std::shared_ptr<E>>>;

    BridgeEventBus();

    const LocalDispatcher<FormInstanceHasBeenDisplayedEvent> formInstanceHasBeenDisplayed;
    const LocalDispatcher<NavigateToFormLibraryEvent> navigateToFormLibrary;
    const LocalDispatcher<NavigateToFormInstanceEvent> navigateToFormInstance;
    const LocalDispatcher<FormFatalErrorEvent> onFormFatalError;
};

} // namespace Pontrel
