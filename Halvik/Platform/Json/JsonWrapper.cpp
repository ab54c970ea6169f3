/*
 * Gives typed access to the entries of a JSON object held behind json() and setJson(). Getters go
 * through read(), which finds the key and applies a converter, and setters go through write(),
 * which stores a changed copy and then reports the key. Both run inside synchronized() on the
 * wrapper. A missing key and a value of the wrong kind look the same to a caller: absent.
 */
#include "Halvik/Platform/Json/JsonWrapper.h"

#include "Halvik/Platform/Json/JsonConversions.h"

#include <cmath>

namespace Halvik {

namespace {

// Both powers are exact as doubles. INT64_MAX is not and would round up to 2^63, so range checks
// compare with "less than" against these.
constexpr double twoPow63 = 9223372036854775808.0;
constexpr double twoPow64 = 18446744073709551616.0;

std::optional<double> asDouble(const JsonValue& value)
{
    switch (value.type()) {
    case JsonValue::value_t::number_float:
        return value.get<double>();
    case JsonValue::value_t::boolean:
        return value.get<bool>() ? 1.0 : 0.0;
    case JsonValue::value_t::number_integer:
        // Exact where a double can hold it, else the nearest double.
        return static_cast<double>(value.get<std::int64_t>());
    case JsonValue::value_t::number_unsigned: {
        const auto u = value.get<std::uint64_t>();
        const auto d = static_cast<double>(u);
        // The range test comes first because UINT64_MAX rounds up to 2^64, which cannot be cast
        // back. 2^63 survives the round trip, while 2^63 + 1 comes back as 2^63 and so is not
        // exact.
        const bool exact = d < twoPow64 && static_cast<std::uint64_t>(d) == u;
        // Up to INT64_MAX a rounded result is accepted, as for signed numbers: 2^53 + 1 reads as
        // 2^53. Above that only exact values pass.
        if (exact || u <= static_cast<std::uint64_t>(INT64_MAX)) {
            return d;
        }
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Stricter than truncatedInt64: 2.0 gives 2, but 2.5 and booleans are absent.
std::optional<std::int64_t> asExactInt(const JsonValue& value)
{
    switch (value.type()) {
    case JsonValue::value_t::number_integer:
        return value.get<std::int64_t>();
    case JsonValue::value_t::number_unsigned:
        return truncatedInt64(value);
    case JsonValue::value_t::number_float: {
        const double d = value.get<double>();
        // NaN differs from itself and fails the first test; infinity passes that one and fails the
        // range.
        if (d != std::trunc(d) || !(d >= -twoPow63 && d < twoPow63)) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(d);
    }
    default:
        return std::nullopt;
    }
}

std::optional<bool> asBool(const JsonValue& value)
{
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number()) {
        // Only 1 and 0 count as booleans, in whatever number type; 2 or 0.5 is absent.
        const double d = value.get<double>();
        if (d == 1.0) {
            return true;
        }
        if (d == 0.0) {
            return false;
        }
    }
    return std::nullopt;
}

} // namespace

template <class F>
auto JsonWrapper::read(const std::string& key, F&& convert) const
{
    // The return type is spelled out because the two returns differ, one being nullopt. The
    // converter has to return an optional that owns its value, since the reference to the entry is
    // valid only in here.
    return synchronized(*this, [&]() -> decltype(convert(std::declval<const JsonValue&>())) {
        const auto& object = json();
        const auto found = object.find(key);
        if (found == object.end()) {
            return std::nullopt;
        }
        return convert(found->second);
    });
}

void JsonWrapper::write(const std::string& key, std::optional<JsonValue> newValue)
{
    synchronized(*this, [&] {
        // Works on a copy, so the stored object changes only through setJson().
        JsonObject object = json();
        if (newValue) {
            object[key] = std::move(*newValue);
        } else {
            // Erasing a key that is not there does nothing, yet the change is still reported
            // below.
            object.erase(key);
        }
        setJson(std::move(object));
        // Called after setJson(), so that code reacting to the key finds the new value. It also
        // runs when the value written equals the old one.
        valueWasChanged(key);
    });
}

std::optional<std::string> JsonWrapper::getString(const std::string& key) const
{
    return read(key, [](const JsonValue& v) -> std::optional<std::string> {
        return v.is_string() ? std::optional<std::string>(v.get<std::string>()) : std::nullopt;
    });
}

void JsonWrapper::setString(const std::string& key, std::optional<std::string> newValue)
{
    // An absent value removes the key, while an empty string is stored as "". The other setters
    // treat absence the same way.
    write(key, newValue ? std::optional<JsonValue>(std::move(*newValue)) : std::nullopt);
}

std::optional<double> JsonWrapper::getDouble(const std::string& key) const
{
    return read(key, asDouble);
}

void JsonWrapper::setDouble(const std::string& key, std::optional<double> newValue)
{
    write(key, newValue ? std::optional<JsonValue>(*newValue) : std::nullopt);
}

std::optional<std::int64_t> JsonWrapper::getInt64(const std::string& key) const
{
    // Lenient, unlike getInt(): 2.9 reads as 2 and true as 1, where getInt() gives absent for
    // both.
    return read(key, truncatedInt64);
}

void JsonWrapper::setInt64(const std::string& key, std::optional<std::int64_t> newValue)
{
    write(key, newValue ? std::optional<JsonValue>(*newValue) : std::nullopt);
}

std::optional<std::int64_t> JsonWrapper::getInt(const std::string& key) const
{
    return read(key, asExactInt);
}

void JsonWrapper::setInt(const std::string& key, std::optional<std::int64_t> newValue)
{
    write(key, newValue ? std::optional<JsonValue>(*newValue) : std::nullopt);
}

std::optional<bool> JsonWrapper::getBool(const std::string& key) const
{
    return read(key, asBool);
}

void JsonWrapper::setBool(const std::string& key, std::optional<bool> newValue)
{
    write(key, newValue ? std::optional<JsonValue>(*newValue) : std::nullopt);
}

// The caller gets a copy, so changing it does not touch the wrapper; getObject() does the same.
std::optional<JsonArray> JsonWrapper::getArray(const std::string& key) const
{
    return read(key, [](const JsonValue& v) -> std::optional<JsonArray> {
        return v.is_array() ? std::optional<JsonArray>(v.get<JsonArray>()) : std::nullopt;
    });
}

std::optional<JsonObject> JsonWrapper::getObject(const std::string& key) const
{
    return read(key, [](const JsonValue& v) -> std::optional<JsonObject> {
        return v.is_object() ? std::optional<JsonObject>(v.get<JsonObject>()) : std::nullopt;
    });
}

} // namespace Halvik
