#pragma once
// JsonService: reads and writes JSON objects and arrays from bytes, texts
// and files, and records through decode / encode. Implementations keep no
// mutable state and may be called from any thread.
//
// Reporting differs by operation: parse, parseArray and stringify of an
// object write one line to standard output; stringify of an array logs an
// error; parseArrayFromFile logs a warning; parseObjectFromFile reports
// nothing. decode, encode and file writes throw.

#include "Halvik/Platform/Filesystem/FilePath.h"
#include "Halvik/Platform/Json/JsonCoding.h"
#include "Halvik/Platform/Json/JsonTypes.h"
#include "Halvik/Util/Bytes.h"

#include <memory>
#include <optional>
#include <string>

namespace Halvik {

class JsonService {
public:
    virtual ~JsonService() = default;

    // Absent (and a line on standard output) when the bytes are not JSON
    // with a container at the top; absent silently for a top-level array.
    virtual std::optional<JsonObject> parse(const Bytes& bytes) = 0;
    virtual std::optional<JsonArray> parseArray(const std::string& text) = 0;
    virtual std::optional<JsonObject> parseObjectFromFile(const FilePath& path) = 0;
    std::optional<JsonArray> parseArrayFromFile(const FilePath& path);
    // Pretty-printed with keys in ascending order.
    virtual std::optional<std::string> stringify(const JsonObject& object) = 0;
    virtual std::optional<std::string> stringify(const JsonArray& array) = 0;
    // Writes nothing when stringify gives absent; write errors are thrown.
    virtual void stringifyToFile(const JsonObject& object, const FilePath& path) = 0;
    void stringifyToFile(const JsonArray& array, const FilePath& path);
    std::optional<JsonObject> parse(const std::string& text);

    // A record from JSON bytes through its from_json (nlohmann's ADL
    // conversions); dates are read as ISO-8601 texts and binary data as
    // Base64 texts (see JsonCoding.h). Throws when the bytes are not
    // JSON or do not fit the record.
    template <class T>
    T decode(const Bytes& from)
    {
        return decodeValue(from).template get<T>();
    }
    // A record as pretty-printed JSON through its to_json. Throws when the
    // record cannot be written.
    template <class T>
    std::optional<std::string> encode(const T& value)
    {
        return encodeValue(JsonValue(value));
    }

protected:
    // Any JSON value from the bytes; throws on malformed input.
    virtual JsonValue decodeValue(const Bytes& from) = 0;
    // Pretty-printed text; throws when the value cannot be written.
    virtual std::optional<std::string> encodeValue(const JsonValue& value) = 0;
};

using JsonServicePtr = std::shared_ptr<JsonService>;

} // namespace Halvik
