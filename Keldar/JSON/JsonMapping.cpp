#include "Keldar/JSON/JsonMapping.h"

#include <stdexcept>

int JsonMapping::typeOf(const JsonValue& value)
{
    switch (value.type()) {
    case JsonValue::value_t::object: return obj_type;
    case JsonValue::value_t::array: return array_type;
    case JsonValue::value_t::string: return str_type;
    case JsonValue::value_t::boolean: return bool_type;
    case JsonValue::value_t::number_integer:
    case JsonValue::value_t::number_unsigned: return int_type;
    case JsonValue::value_t::number_float: return real_type;
    default: return null_type; // null, and the parser-internal kinds we never keep
    }
}

std::string JsonMapping::mapJsonSpiritTypeToString(int type)
{
    switch (type) {
    case obj_type: return "obj_type";
    case array_type: return "array_type";
    case str_type: return "str_type";
    case bool_type: return "bool_type";
    case int_type: return "int_type";
    case real_type: return "real_type";
    case null_type: return "null_type";
    default: return "unknown_type";
    }
}

void JsonMapping::checkType(const JsonValue& value, int wanted)
{
    const int actual = typeOf(value);
    if (actual != wanted)
        throw std::runtime_error("value type is " + mapJsonSpiritTypeToString(actual) + " not "
                                 + mapJsonSpiritTypeToString(wanted));
}

const JsonObject& JsonMapping::asObject(const JsonValue& value)
{
    checkType(value, obj_type);
    return value.get_ref<const JsonObject&>();
}

JsonObject& JsonMapping::asObject(JsonValue& value)
{
    checkType(value, obj_type);
    return value.get_ref<JsonObject&>();
}

std::string JsonMapping::elementAsString(const JsonValue& element)
{
    checkType(element, str_type);
    return element.get<std::string>();
}

int64_t JsonMapping::elementAsInt64(const JsonValue& element)
{
    checkType(element, int_type);
    return element.get<int64_t>();
}
