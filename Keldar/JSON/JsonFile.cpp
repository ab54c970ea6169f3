#include "Keldar/JSON/JsonFile.h"

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/JSON/JsonMapping.h"
#include "Ostrum/Debug/Channel.h"

JsonFile::JsonFile(const boost::filesystem::path& path, Zyr::Crypto::KeyType keyType)
{
    try {
        stream_ = LocalStorage().openRead(path, keyType);
    } catch (const LocalStorage::FileOpenError&) {
        ZYR_ERROR("JsonFile", "Could not open file for reading at {0}", path.string());
    }
}

JsonFile::JsonFile(const InputStreamPtr& stream) : stream_(stream) {}

bool JsonFile::readValue(JsonValue& value)
{
    std::istream& in = stream_->get();
    if (in.peek() == std::char_traits<char>::eof())
        return false;
    nlohmann::detail::json_sax_dom_parser<JsonValue> sax(value, /*allow_exceptions=*/false);
    if (!JsonValue::sax_parse(in, &sax, JsonValue::input_format_t::json, /*strict=*/false) || value.is_discarded())
        return false;
    // A number ends where the parser saw the next character; for any other
    // value take that one character now, so every value leaves the stream
    // at the same place.
    if (!value.is_number() && in.peek() != std::char_traits<char>::eof())
        in.get();
    if (in.bad())
        throw std::ios_base::failure("JSON file stream failed");
    return true;
}

JsonWrapperPtr JsonFile::readNext()
{
    if (!stream_)
        return {};
    JsonValue value;
    if (!readValue(value) || value.is_null())
        return {};
    return JsonWrapper::make(value);
}

JsonArray JsonFile::readArray()
{
    if (!stream_)
        return {};
    JsonValue value;
    readValue(value);
    JsonMapping::checkType(value, JsonMapping::array_type);
    return std::move(value.get_ref<JsonArray&>());
}
