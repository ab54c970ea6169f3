/*
 * Creates the four bridge-only dispatchers, each carrying shared pointers to its own event class.
 * They are const members filled in the initializer list, so subscribers and raisers meet on the
 * same dispatcher for the whole life of the bus.
 */
#include "Pontrel/application/BridgeEventBus.h"

#include "Pontrel/ModelExtensions/Forms/FormFatalErrorEvent.h"
#include "Pontrel/ModelExtensions/Forms/FormInstanceHasBeenDisplayedEvent.h"
#include "Pontrel/ModelExtensions/Forms/NavigateToFormInstanceEvent.h"
#include "Pontrel/ModelExtensions/Forms/NavigateToFormLibraryEvent.h"

namespace Pontrel {

namespace {

// E appears in no parameter and cannot be deduced, so each call names its event class.
template <class E>
BridgeEventBus::LocalDispatcher<E> makeLocalDispatcher()
{
    return std::make_shared<Halvik::EventDispatcher<std::shared_ptr<E>>>(Halvik::defaultEventQueue());
}

} // namespace

BridgeEventBus::BridgeEventBus()
    : formInstanceHasBeenDisplayed(makeLocalDispatcher<FormInstanceHasBeenDisplayedEvent>())
    , navigateToFormLibrary(makeLocalDispatcher<NavigateToFormLibraryEvent>())
    , navigateToFormInstance(makeLocalDispatcher<NavigateToFormInstanceEvent>())
    , onFormFatalError(makeLocalDispatcher<FormFatalErrorEvent>())
{
}

} // namespace Pontrel
