#pragma once
// Conversion helpers between JSON values and integers, texts and lists.
// Numbers read as integers are truncated toward zero; booleans count as 1
// and 0; texts are never read as numbers. Pure functions; any thread.

#include "Halvik/Platform/Json/JsonConvertible.h"
#include "Halvik/Platform/Json/JsonTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace Halvik {

// A number or boolean as a signed 64-bit integer, truncated toward zero;
// absent for other kinds and for floating values outside the 64-bit range.
std::optional<std::int64_t> truncatedInt64(const JsonValue& value);

// The value under the key, truncated; absent when missing or not a number.
template <class T>
    requires std::is_same_v<T, std::int64_t>
std::optional<T> getFromJsonObject(const JsonObject& object, const std::string& key)
{
    const auto found = object.find(key);
    return found == object.end() ? std::nullopt : truncatedInt64(found->second);
}

template <class T>
    requires std::is_same_v<T, std::int64_t>
std::optional<T> fromAnyObject(const std::optional<JsonValue>& value)
{
    return value ? truncatedInt64(*value) : std::nullopt;
}

// The elements of one kind, in order; elements of other kinds are skipped.
template <class T>
    requires std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::string>
std::optional<std::vector<T>> convertArrayOfAnyObject(const std::optional<JsonArray>& array)
{
    if (!array) {
        return std::nullopt;
    }
    std::vector<T> result;
    for (const auto& element : *array) {
        if constexpr (std::is_same_v<T, std::string>) {
            if (element.is_string()) {
                result.push_back(element.get<std::string>());
            }
        } else if (auto number = truncatedInt64(element)) {
            result.push_back(*number);
        }
    }
    return result;
}

inline JsonValue toJson(std::int64_t value)
{
    return JsonValue(value);
}

// One list element as JSON: a record (or a pointer to one) becomes its
// object, a variant converts the alternative it holds, anything else the
// JSON value it converts to.
template <class E>
JsonValue toJsonElement(const E& element)
{
    if constexpr (std::is_base_of_v<JsonConvertible, E>) {
        return element.toJson();
    } else if constexpr (requires { element->toJson(); }) {
        return element->toJson();
    } else if constexpr (requires { std::variant_size<E>::value; }) {
        return std::visit([](const auto& alternative) { return toJsonElement(alternative); }, element);
    } else {
        return JsonValue(element);
    }
}

// One JSON entry per element, in order.
template <class T>
JsonArray toJson(const std::vector<T>& list)
{
    JsonArray array;
    array.reserve(list.size());
    for (const auto& element : list) {
        array.push_back(toJsonElement(element));
    }
    return array;
}

} // namespace Halvik
