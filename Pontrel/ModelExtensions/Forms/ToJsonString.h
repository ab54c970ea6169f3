#pragma once
// ToJsonString: an answer the forms engine waits for, written as the JSON
// text its resolve script hands over. Every writer goes through the
// platform services' JSON service (indented, keys sorted); an object the
// service cannot write gives the empty text, which the engine takes like
// any other answer.

#include "Halvik/Platform/Json/JsonTypes.h"

#include <optional>
#include <string>

namespace Pontrel {

class ToJsonString {
public:
    virtual ~ToJsonString() = default;
    virtual std::string toJsonString() const = 0;
};

// The services' JSON service's text of the object; none when there is no
// service or it cannot write the object.
std::optional<std::string> stringifyForForms(const Halvik::JsonObject& object);
// The same, the empty text in place of none.
std::string jsonTextOrEmpty(const Halvik::JsonObject& object);

} // namespace Pontrel
