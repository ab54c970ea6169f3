#pragma once
// The core's JSON value model. nlohmann::json keeps object members in a
// std::map ordered by the bytes of their keys, keeps nested values at stable
// addresses while their member is not replaced, and tells signed, unsigned
// and floating numbers apart.

#include <nlohmann/json.hpp>

using JsonValue = nlohmann::json;
using JsonObject = JsonValue::object_t;
using JsonArray = JsonValue::array_t;
