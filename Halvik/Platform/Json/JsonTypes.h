#pragma once
// The JSON values of the utility library (nlohmann-json): a value keeps
// whether a number is signed, unsigned or floating; objects keep their keys
// sorted.

#include <nlohmann/json.hpp>

namespace Halvik {

using JsonValue = nlohmann::json;
using JsonObject = nlohmann::json::object_t;
using JsonArray = nlohmann::json::array_t;

} // namespace Halvik
