#include "Keldar/JSON/JsonWriter.h"

#include "Ostrum/Time.h"

namespace {

std::string render(const JsonValue& value, bool escapeNonAscii)
{
    // Bytes that are not UTF-8 cannot be JSON text; they become U+FFFD rather
    // than making rendering fail.
    return value.dump(4, ' ', escapeNonAscii, JsonValue::error_handler_t::replace);
}

} // namespace

JsonWriter::JsonWriter() = default;
JsonWriter::~JsonWriter() = default;

void JsonWriter::write(const std::string& key, long long value) { object_[key] = static_cast<int64_t>(value); }
void JsonWriter::write(const std::string& key, bool value) { object_[key] = value; }
void JsonWriter::write(const std::string& key, double value) { object_[key] = value; }
void JsonWriter::write(const std::string& key, const std::string& value) { object_[key] = value; }
void JsonWriter::write(const std::string& key, const char* value) { object_[key] = std::string(value ? value : ""); }
void JsonWriter::write(const std::string& key, const JsonArray& value) { object_[key] = value; }
void JsonWriter::write(const std::string& key, const JsonObject& value) { object_[key] = value; }

void JsonWriter::writeTime(const std::string& key,
                           const std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>& time)
{
    object_[key] = static_cast<int64_t>(Time::millisecondsSinceEpoch(time));
}

JsonObject& JsonWriter::getObject() { return object_; }

std::string JsonWriter::getString() const { return objectToString(object_); }

void JsonWriter::writeToStream(std::ostream& out) const { out << render(JsonValue(object_), true); }

std::string JsonWriter::objectToString(const JsonObject& object) { return render(JsonValue(object), false); }

std::string JsonWriter::arrayToString(const JsonArray& array) { return render(JsonValue(array), false); }
