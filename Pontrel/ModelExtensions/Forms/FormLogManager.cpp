/*
 * Hands each engine line to the application's log, stores the entry object itself in the shared
 * collection and dispatches an event for a fatal one. The stored entries stay JSON-backed objects,
 * so allEntriesAsString reads and formats them afresh on every call, working on a copied array.
 */
#include "Pontrel/ModelExtensions/Forms/FormLogManager.h"

#include "Pontrel/ModelExtensions/Forms/FormFatalErrorEvent.h"
#include "Pontrel/ModelExtensions/Forms/FormLogMessage.h"
#include "Pontrel/application/BridgeEventBus.h"

#include "Halvik/Util/Log.h"

#include <algorithm>
#include <climits>

namespace Pontrel {

namespace {

constexpr const char* unsetText = "<unset>";

// Out-of-range levels stay out of range (the backend drops them) instead
// of wrapping into 0..4.
Halvik::ErrorLevel levelOf(std::int64_t raw)
{
    // 4294967297 cast straight to int would typically become 1, a valid level; clamped first, it
    // becomes 2147483647.
    return Halvik::ErrorLevel(static_cast<int>(std::clamp<std::int64_t>(raw, INT_MIN, INT_MAX)));
}

} // namespace

std::int64_t FormLogMessage::level() const
{
    const bool isNumber = synchronized(*this, [&] {
        const auto found = json().find("level");
        return found != json().end() && found->second.is_number();
    });
    return isNumber ? getInt64("level").value_or(1) : 1;
}

std::string FormLogMessage::description() const
{
    return "[" + levelOf(level()).description() + "] [" + category().value_or(unsetText) + "] "
           + message().value_or(unsetText);
}

void FormLogManager::log(const std::shared_ptr<FormLogMessage>& entry)
{
    const auto message = entry->getString("message").value_or(unsetText);
    const auto category = entry->getString("category").value_or(unsetText);
    const auto level = entry->getInt("level").value_or(Halvik::ErrorLevel::debug.rawValue());
    Halvik::Log::log(message, category, levelOf(level), nullptr);
    logEntries->append(entry);
    // Truncation takes entries from the start, so the one just appended is the last to go.
    logEntries->truncateStart(MaxEntries);
    // The event goes out after the append, so a handler that reads the log can find the fatal
    // entry there.
    if (level == Halvik::ErrorLevel::fatal.rawValue()) {
        eventBus->onFormFatalError->dispatch(std::make_shared<FormFatalErrorEvent>(message));
    }
}

std::vector<std::shared_ptr<FormLogMessage>> FormLogManager::allLogEntries() const
{
    return logEntries->copyArray();
}

std::string FormLogManager::allEntriesAsString() const
{
    std::string text;
    for (const auto& entry : logEntries->copyArray()) {
        if (!text.empty()) {
            text += '\n';
        }
        text += entry->description();
    }
    return text;
}

void FormLogManager::clear()
{
    logEntries->removeAll();
}

} // namespace Pontrel
