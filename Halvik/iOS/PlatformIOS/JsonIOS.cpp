#include "Halvik/iOS/PlatformIOS/JsonIOS.h"

#include "Halvik/Util/Log.h"
#include "Halvik/Platform/Platform.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace Halvik {

namespace {

constexpr int indentWidth = 2;

void printLine(const std::string& line)
{
    const std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Parses a container (object or array); throws with a description for
// anything else.
JsonValue parseContainer(const ByteArray& data)
{
    JsonValue value = JsonValue::parse(data.begin(), data.end());
    if (!value.is_object() && !value.is_array()) {
        throw std::invalid_argument("JSON text did not start with array or object");
    }
    return value;
}

// nlohmann writes NaN and infinities as null; refuse them instead of
// silently changing the data.
void checkWritable(const JsonValue& value)
{
    if (value.is_number_float() && !std::isfinite(value.get<double>())) {
        throw std::invalid_argument("Invalid number value in JSON write");
    }
    if (value.is_structured()) {
        for (const auto& element : value) {
            checkWritable(element);
        }
    }
}

std::string write(const JsonValue& value)
{
    checkWritable(value);
    return value.dump(indentWidth);
}

} // namespace

JsonIOS::JsonIOS(FilesystemPtr filesystem) : filesystem_(std::move(filesystem)) {}

std::optional<JsonObject> JsonIOS::parse(const Bytes& bytes)
{
    try {
        auto value = parseContainer(bytes.byteArray());
        if (!value.is_object()) {
            return std::nullopt;
        }
        return std::move(value.get_ref<JsonObject&>());
    } catch (const std::exception& e) {
        printLine(std::string("Error parsing json: ") + e.what());
    }
    return std::nullopt;
}

std::optional<JsonArray> JsonIOS::parseArray(const std::string& text)
{
    try {
        auto value = parseContainer(ByteArray(text.begin(), text.end()));
        if (!value.is_array()) {
            return std::nullopt;
        }
        return std::move(value.get_ref<JsonArray&>());
    } catch (const std::exception& e) {
        printLine(std::string("Error parsing json: ") + e.what());
    }
    return std::nullopt;
}

std::optional<JsonObject> JsonIOS::parseObjectFromFile(const FilePath& path)
{
    std::string text;
    try {
        text = filesystem_->readStringFromFile(path.toString());
    } catch (...) {
        return std::nullopt;
    }
    return parse(*Platform::Factory().bytesFactory()->fromUTF8String(text));
}

std::optional<std::string> JsonIOS::stringify(const JsonObject& object)
{
    try {
        return write(JsonValue(object));
    } catch (const std::exception& e) {
        printLine(std::string("Error stringifying json: ") + e.what());
    }
    return std::nullopt;
}

std::optional<std::string> JsonIOS::stringify(const JsonArray& array)
{
    try {
        return write(JsonValue(array));
    } catch (...) {
        Log::error("Error stringifying json", std::current_exception());
    }
    return std::nullopt;
}

void JsonIOS::stringifyToFile(const JsonObject& object, const FilePath& path)
{
    if (auto text = stringify(object)) {
        path.writeString(*text);
    }
}

JsonValue JsonIOS::decodeValue(const Bytes& from)
{
    const auto& data = from.byteArray();
    return JsonValue::parse(data.begin(), data.end());
}

std::optional<std::string> JsonIOS::encodeValue(const JsonValue& value)
{
    return write(value);
}

} // namespace Halvik
