#pragma once
// FormLogManager: keeps the forms engine's recent log messages, at most
// MaxEntries of them, for the forms host to show. Made once by the managers'
// holder with an empty collection; the forms host adds and reads the entries
// and raises its events on the bus it is given.

#include "Halvik/Util/SynchronizedCollection.h"

#include <cstdint>
#include <memory>

namespace Pontrel {

class BridgeEventBus;
class FormLogMessage;

class FormLogManager {
public:
    using Entries = Halvik::SynchronizedCollection<FormLogMessage>;

    FormLogManager(std::shared_ptr<Entries> logEntries, std::int64_t maxEntries, std::shared_ptr<BridgeEventBus> eventBus)
        : logEntries(std::move(logEntries)), MaxEntries(maxEntries), eventBus(std::move(eventBus))
    {
    }

    const std::shared_ptr<Entries> logEntries;
    const std::int64_t MaxEntries;
    const std::shared_ptr<BridgeEventBus> eventBus;
};

} // namespace Pontrel
