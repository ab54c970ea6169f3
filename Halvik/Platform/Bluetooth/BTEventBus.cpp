#include "Halvik/Platform/Bluetooth/BTEventBus.h"

#include "Halvik/Platform/Platform.h"

#include <mutex>

namespace Halvik {

namespace {

// One dispatcher made on first access; the mutex makes the first access
// and a replacement one step each.
template <class E>
struct BTDispatcherSlot {
    std::mutex mutex;
    std::shared_ptr<BTEventDispatcher<E>> dispatcher;

    template <class MakeQueue>
    std::shared_ptr<BTEventDispatcher<E>> get(MakeQueue&& queue)
    {
        std::lock_guard guard(mutex);
        if (!dispatcher) {
            dispatcher = std::make_shared<BTEventDispatcher<E>>(queue());
        }
        return dispatcher;
    }

    void set(std::shared_ptr<BTEventDispatcher<E>> replacement)
    {
        std::lock_guard guard(mutex);
        dispatcher = std::move(replacement);
    }
};

template <class E>
BTDispatcherSlot<E>& btDispatcherSlot()
{
    static BTDispatcherSlot<E> slot;
    return slot;
}

} // namespace

const std::shared_ptr<WorkQueue>& BTEventBus::centralWorkQueue()
{
    static const std::shared_ptr<WorkQueue> queue = Platform::Factory().makeWorkQueue("BTCentralManager", 1);
    return queue;
}

#define HALVIK_BT_DEFINE_DISPATCHER(name, Name, Event, queue)                                               \
    std::shared_ptr<BTEventDispatcher<Event>> BTEventBus::name()                                             \
    {                                                                                                        \
        return btDispatcherSlot<Event>().get([] { return queue(); });                                        \
    }                                                                                                        \
    void BTEventBus::set##Name(std::shared_ptr<BTEventDispatcher<Event>> dispatcher)                        \
    {                                                                                                        \
        btDispatcherSlot<Event>().set(std::move(dispatcher));                                                \
    }
#define HALVIK_BT_DEFINE_CENTRAL(name, Name, Event) HALVIK_BT_DEFINE_DISPATCHER(name, Name, Event, centralWorkQueue)
#define HALVIK_BT_DEFINE_PERIPHERAL(name, Name, Event) HALVIK_BT_DEFINE_DISPATCHER(name, Name, Event, defaultEventQueue)
HALVIK_BT_CENTRAL_DISPATCHERS(HALVIK_BT_DEFINE_CENTRAL)
HALVIK_BT_PERIPHERAL_DISPATCHERS(HALVIK_BT_DEFINE_PERIPHERAL)
#undef HALVIK_BT_DEFINE_CENTRAL
#undef HALVIK_BT_DEFINE_PERIPHERAL
#undef HALVIK_BT_DEFINE_DISPATCHER

} // namespace Halvik
