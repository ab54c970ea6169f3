#pragma once
// JsonConvertible: a record that turns itself into a JSON object. Records
// also offer a constructor from a JsonObject (the JsonConstructible concept).

#include "Halvik/Platform/Json/JsonTypes.h"

#include <concepts>

namespace Halvik {

class JsonConvertible {
public:
    virtual ~JsonConvertible() = default;
    virtual JsonObject toJson() const = 0;
};

template <class T>
concept JsonConstructible = std::derived_from<T, JsonConvertible> && std::constructible_from<T, const JsonObject&>;

} // namespace Halvik
