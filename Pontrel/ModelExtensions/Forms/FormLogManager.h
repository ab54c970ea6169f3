#pragma once
// FormLogManager: writes each line the forms engine logs into the
// application's log under the engine's category and level, keeps the latest
// MaxEntries of them (oldest first) and announces a fatal line on the bus's
// onFormFatalError. Made once by the managers' holder with an empty
// collection. Any thread may call: the collection serialises itself, so
// between an append and the truncation after it the list may hold one more.

#include "Halvik/Util/SynchronizedCollection.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

    // A missing text reads "<unset>", a missing or non-integer level debug.
    void log(const std::shared_ptr<FormLogMessage>& entry);
    std::vector<std::shared_ptr<FormLogMessage>> allLogEntries() const;
    // The entries' descriptions, one line feed between two.
    std::string allEntriesAsString() const;
    void clear();

    const std::shared_ptr<Entries> logEntries;
    const std::int64_t MaxEntries;
    const std::shared_ptr<BridgeEventBus> eventBus;
};

} // namespace Pontrel
