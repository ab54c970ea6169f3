#pragma once
// JsonIOS: the JSON service over nlohmann-json. Only an object or an array
// is accepted at the top level; numbers keep their integer or floating kind;
// output is pretty-printed with keys sorted. Non-finite numbers and texts
// that are not UTF-8 cannot be written. Files are read and written through
// the file-system service given to the constructor. No mutable state; any
// thread.

#include "Halvik/Platform/Filesystem/Filesystem.h"
#include "Halvik/Platform/Json/JsonService.h"

namespace Halvik {

class JsonIOS : public JsonService {
public:
    explicit JsonIOS(FilesystemPtr filesystem);

    using JsonService::parse;
    using JsonService::stringifyToFile;

    std::optional<JsonObject> parse(const Bytes& bytes) override;
    std::optional<JsonArray> parseArray(const std::string& text) override;
    std::optional<JsonObject> parseObjectFromFile(const FilePath& path) override;
    std::optional<std::string> stringify(const JsonObject& object) override;
    std::optional<std::string> stringify(const JsonArray& array) override;
    void stringifyToFile(const JsonObject& object, const FilePath& path) override;

    const FilesystemPtr& filesystem() const { return filesystem_; }

protected:
    JsonValue decodeValue(const Bytes& from) override;
    std::optional<std::string> encodeValue(const JsonValue& value) override;

private:
    FilesystemPtr filesystem_;
};

} // namespace Halvik
