#pragma once
// Type numbers and names of JSON values as the rest of the core prints and
// compares them, and the type checks whose failure is the JSON layer's type
// error (std::runtime_error "value type is X not Y"). Stateless; any thread.

#include "Keldar/JSON/JsonValue.h"

#include <cstdint>
#include <string>

class JsonMapping {
public:
    // Type numbers: 0 object, 1 array, 2 string, 3 bool, 4 integer (signed or
    // unsigned), 5 real, 6 null.
    enum Type : int { obj_type = 0, array_type = 1, str_type = 2, bool_type = 3, int_type = 4,
                      real_type = 5, null_type = 6 };

    static int typeOf(const JsonValue& value);
    // "obj_type", "array_type", ..., "null_type"; "unknown_type" otherwise.
    static std::string mapJsonSpiritTypeToString(int type);

    // Throws std::runtime_error unless the value has the type.
    static void checkType(const JsonValue& value, int wanted);
    static const JsonObject& asObject(const JsonValue& value);
    static JsonObject& asObject(JsonValue& value);

    // Elements of plain arrays; an element of another kind throws.
    static std::string elementAsString(const JsonValue& element);
    static int64_t elementAsInt64(const JsonValue& element);
};
