/*
 * Expands the one event list twice, first to create a dispatcher for each member and then to
 * register them by name, so an event added to the list needs no change here.
 */
#include "Pontrel/ModelExtensions/Forms/FormEngineEventBus.h"

namespace Pontrel {

// The leading comma lets the expansion continue the initializer list after the base class.
#define VELMOR_FORM_ENGINE_MAKE(member, Event) , member(std::make_shared<FormEngineDispatcher<Event>>())

FormEngineEventBus::FormEngineEventBus(const std::shared_ptr<JavascriptExecutor>& javascriptExecutor)
    : FormEngineEventBusSupport(javascriptExecutor) VELMOR_FORM_ENGINE_EVENTS(VELMOR_FORM_ENGINE_MAKE)
{
}

#undef VELMOR_FORM_ENGINE_MAKE

std::shared_ptr<FormEngineEventBus> FormEngineEventBus::make(const std::shared_ptr<JavascriptExecutor>& javascriptExecutor)
{
    // The constructor is private, which rules out make_shared. Registration waits until this
    // pointer owns the bus, because weak_from_this() is empty before that and the "event" handler
    // would drop its messages.
    std::shared_ptr<FormEngineEventBus> bus(new FormEngineEventBus(javascriptExecutor));
#define VELMOR_FORM_ENGINE_ENTRY(member, Event) {#member, bus->member},
    bus->registerHandlersAndDispatchers({VELMOR_FORM_ENGINE_EVENTS(VELMOR_FORM_ENGINE_ENTRY)});
#undef VELMOR_FORM_ENGINE_ENTRY
    return bus;
}

} // namespace Pontrel
