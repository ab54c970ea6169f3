#pragma once
// FormLogMessage: one log line the forms engine sent ("log" message),
// read from its JSON object on every access.

#include "Halvik/Platform/Json/JsonWrapper.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Pontrel {

class FormLogMessage : public Halvik::JsonWrapper {
public:
    explicit FormLogMessage(Halvik::JsonObject json) : JsonWrapper(std::move(json)) {}

    // A JSON number's integer value; 1 (debug) when absent or not a number.
    std::int64_t level() const;
    std::optional<std::string> category() const { return getString("category"); }
    std::optional<std::string> message() const { return getString("message"); }
    // "[LEVEL] [category] message", "<unset>" for a missing part.
    std::string description() const;
};

} // namespace Pontrel
