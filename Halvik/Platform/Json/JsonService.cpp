/*
 * Supplies the non-virtual parts of the service by reading or writing the text and handing the
 * JSON work to the virtual functions.
 */
#include "Halvik/Platform/Json/JsonService.h"

#include "Halvik/Platform/Platform.h"
#include "Halvik/Util/Log.h"

namespace Halvik {

std::optional<JsonArray> JsonService::parseArrayFromFile(const FilePath& path)
{
    std::string text;
    try {
        text = path.readString();
    } catch (...) {
        // A file that cannot be read is logged and becomes an absent result. Parsing stays outside
        // the try block, so this handler covers reading alone.
        const auto error = std::current_exception();
        Log::warning("Unexpected exception running task: " + errorDescription(error), error);
        return std::nullopt;
    }
    return parseArray(text);
}

void JsonService::stringifyToFile(const JsonArray& array, const FilePath& path)
{
    if (auto text = stringify(array)) {
        path.writeString(*text);
    }
}

std::optional<JsonObject> JsonService::parse(const std::string& text)
{
    return parse(*Platform::Factory().bytesFactory()->fromUTF8String(text));
}

} // namespace Halvik
