#include "Keldar/JSON/JsonWrapper.h"

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/JSON/JsonFile.h"
#include "Keldar/JSON/JsonMapping.h"
#include "Keldar/JSON/JsonViewRegistry.h"
#include "Keldar/JSON/JsonWriter.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/Time.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <stdexcept>

namespace {

const char* const kJsonWrapperChannel = "JsonWrapper";

// Parses text without letting the parser's message (which quotes the text)
// reach a log line: bodies and files can carry keys and session data.
JsonValue parseQuietly(const std::string& text)
{
    return JsonValue::parse(text, nullptr, /*allow_exceptions=*/false);
}

} // namespace

JsonWrapper::Guard::Guard(const JsonWrapper& wrapper)
{
    if (wrapper.isThreadSafe())
        lock_ = std::unique_lock<std::recursive_mutex>(*wrapper.mutex_);
}

// -- construction ----------------------------------------------------------

JsonWrapper::JsonWrapper() : object_(boost::make_shared<JsonObject>()) {}

JsonWrapper::JsonWrapper(const JsonObject& object) : object_(boost::make_shared<JsonObject>(object)) {}

JsonWrapper::JsonWrapper(JsonObject&& object)
    : object_(boost::make_shared<JsonObject>(std::move(object)))
{
}

JsonWrapper::JsonWrapper(const JsonValue& value)
    : object_(boost::make_shared<JsonObject>(JsonMapping::asObject(value)))
{
}

JsonWrapper::JsonWrapper(const boost::shared_ptr<JsonObject>& object) : object_(object)
{
    if (!object_)
        object_ = boost::make_shared<JsonObject>();
}

JsonWrapper::JsonWrapper(const JsonWrapper& other)
    : boost::enable_shared_from_this<JsonWrapper>(), object_(other.getRawObjectPtr()), mutex_(other.mutex_)
{
}

JsonWrapper::JsonWrapper(const boost::shared_ptr<JsonWrapper>& other)
    : object_(other->getRawObjectPtr()) // an empty pointer fails the null check
    , mutex_(other->mutex_)
{
}

JsonWrapper::JsonWrapper(const boost::shared_ptr<JsonObject>& object,
                         const boost::shared_ptr<std::recursive_mutex>& mutex)
    : object_(object), mutex_(mutex)
{
}

JsonWrapper::JsonWrapper(const std::string& text)
{
    JsonValue value = parseQuietly(text);
    if (value.is_object()) {
        object_ = boost::make_shared<JsonObject>(std::move(value.get_ref<JsonObject&>()));
        return;
    }
    object_ = boost::make_shared<JsonObject>();
    try {
        if (value.is_discarded())
            throw std::runtime_error("JSON text of " + std::to_string(text.size())
                                     + " bytes does not parse");
        throw std::runtime_error("JSON text of " + std::to_string(text.size())
                                 + " bytes is not an object but type "
                                 + std::to_string(JsonMapping::typeOf(value)));
    } catch (...) {
        ZYR_LOG_EXCEPTION(kJsonWrapperChannel, "Could not read a JSON object; starting with an empty one");
    }
}

JsonWrapper::JsonWrapper(const char* text) : JsonWrapper(std::string(text ? text : "")) {}

JsonWrapper::~JsonWrapper() = default;

JsonWrapperPtr JsonWrapper::make() { return boost::make_shared<JsonWrapper>(); }
JsonWrapperPtr JsonWrapper::make(const JsonObject& object) { return boost::make_shared<JsonWrapper>(object); }
JsonWrapperPtr JsonWrapper::make(const JsonValue& value) { return boost::make_shared<JsonWrapper>(value); }
JsonWrapperPtr JsonWrapper::make(const boost::shared_ptr<JsonWrapper>& other)
{
    return boost::make_shared<JsonWrapper>(other);
}
JsonWrapperPtr JsonWrapper::make(const std::string& text) { return boost::make_shared<JsonWrapper>(text); }
JsonWrapperPtr JsonWrapper::make(const char* text) { return boost::make_shared<JsonWrapper>(text); }

JsonWrapperPtr JsonWrapper::parse(const std::string& text)
{
    JsonValue value = parseQuietly(text);
    if (value.is_discarded())
        return {};
    if (!value.is_object()) {
        ZYR_WARN(kJsonWrapperChannel, "Top-level JSON value was type {0}, which is not 'object'",
                 JsonMapping::typeOf(value));
        return {};
    }
    return boost::make_shared<JsonWrapper>(std::move(value.get_ref<JsonObject&>()));
}

JsonWrapperPtr JsonWrapper::clone() const
{
    return boost::make_shared<JsonWrapper>(getRawObjectCopy());
}

// -- members -----------------------------------------------------------------

const JsonValue* JsonWrapper::member(const std::string& key) const
{
    auto it = object_->find(key);
    return it == object_->end() ? nullptr : &it->second;
}

void JsonWrapper::storeMember(const std::string& key, JsonValue value)
{
    auto it = object_->find(key);
    if (it == object_->end()) {
        object_->emplace(key, std::move(value));
        return;
    }
    JsonValue old = std::move(it->second);
    it->second = std::move(value);
    JsonViewRegistry::release(std::move(old));
}

bool JsonWrapper::hasKey(const std::string& key) const
{
    Guard guard(*this);
    const JsonValue* value = member(key);
    return value && !value->is_null();
}

bool JsonWrapper::removeKey(const std::string& key)
{
    Guard guard(*this);
    if (!hasKey(key))
        return false;
    auto it = object_->find(key);
    JsonValue old = std::move(it->second);
    object_->erase(it);
    JsonViewRegistry::release(std::move(old));
    return true;
}

std::vector<std::string> JsonWrapper::keyset() const
{
    Guard guard(*this);
    std::vector<std::string> keys;
    keys.reserve(object_->size());
    for (const auto& member : *object_)
        keys.push_back(member.first);
    return keys;
}

std::vector<std::string> JsonWrapper::getKeys() const
{
    const JsonObject copy = getRawObjectCopy();
    std::vector<std::string> keys;
    keys.reserve(copy.size());
    for (const auto& member : copy)
        keys.push_back(member.first);
    return keys;
}

int JsonWrapper::valueType(const std::string& key) const
{
    Guard guard(*this);
    const JsonValue* value = member(key);
    return value ? JsonMapping::typeOf(*value) : JsonMapping::null_type;
}

JsonObject JsonWrapper::getRawObjectCopy() const
{
    Guard guard(*this);
    return *object_;
}

JsonObject& JsonWrapper::getRawObject() const
{
    Guard guard(*this);
    return *object_;
}

boost::shared_ptr<JsonObject> JsonWrapper::getRawObjectPtr() const
{
    Guard guard(*this);
    return object_;
}

void JsonWrapper::replaceObject(JsonObject object)
{
    Guard guard(*this);
    // Moved whole, so nested objects keep their addresses for their views.
    JsonValue old(std::move(*object_));
    *object_ = std::move(object);
    JsonViewRegistry::release(std::move(old));
}

void JsonWrapper::adoptObject(boost::shared_ptr<JsonObject> object)
{
    Guard guard(*this);
    object_ = std::move(object);
}

std::string JsonWrapper::toString() const
{
    Guard guard(*this);
    return JsonWriter::objectToString(*object_);
}

JsonObject* JsonWrapper::getOrCreateRawSubObject(const std::string& key)
{
    Guard guard(*this);
    auto it = object_->find(key);
    if (it == object_->end())
        it = object_->emplace(key, JsonValue(JsonValue::value_t::object)).first;
    return &JsonMapping::asObject(it->second);
}

bool JsonWrapper::checkKeyType(const std::string& key, int type) const
{
    Guard guard(*this);
    const JsonValue* value = member(key);
    if (!value) {
        ZYR_DEBUG(kJsonWrapperChannel, "Key \"{0}\" does not exist in JSON object", key);
        return false;
    }
    const int actual = JsonMapping::typeOf(*value);
    if (actual != type) {
        ZYR_DEBUG(kJsonWrapperChannel, "Value for key \"{0}\" is {1} not {2}", key,
                  JsonMapping::mapJsonSpiritTypeToString(actual),
                  JsonMapping::mapJsonSpiritTypeToString(type));
        return false;
    }
    return true;
}

void JsonWrapper::setTyped(const std::string& key, JsonValue value)
{
    Guard guard(*this);
    storeMember(key, std::move(value));
    propertySet(key);
}

template <typename T>
bool JsonWrapper::readTyped(const std::string& key, int type, T& out) const
{
    Guard guard(*this);
    if (!checkKeyType(key, type))
        return false;
    out = member(key)->get<T>();
    return true;
}

// -- typed access --------------------------------------------------------------

std::string JsonWrapper::getString(const std::string& key) const
{
    std::string value;
    readTyped(key, JsonMapping::str_type, value);
    return value;
}

void JsonWrapper::setString(const std::string& key, std::string value)
{
    setTyped(key, JsonValue(std::move(value)));
}

bool JsonWrapper::getBool(const std::string& key) const
{
    bool value = false;
    readTyped(key, JsonMapping::bool_type, value);
    return value;
}

void JsonWrapper::setBool(const std::string& key, bool value)
{
    setTyped(key, JsonValue(value));
}

int64_t JsonWrapper::getInt64_t(const std::string& key) const
{
    int64_t value = 0;
    readTyped(key, JsonMapping::int_type, value);
    return value;
}

void JsonWrapper::setInt64_t(const std::string& key, int64_t value)
{
    setTyped(key, JsonValue(value));
}

JsonWrapper::TimePoint JsonWrapper::getJsonDate(const std::string& key) const
{
    TimePoint value{};
    read(key, value);
    return value;
}

void JsonWrapper::setJsonDate(const std::string&, const TimePoint&)
{
    Guard guard(*this);
    throw std::runtime_error("Not implemented");
}

double JsonWrapper::getDouble(const std::string& key) const
{
    double value = 0.0;
    readTyped(key, JsonMapping::real_type, value);
    return value;
}

void JsonWrapper::setDouble(const std::string& key, double value)
{
    setTyped(key, JsonValue(value));
}

JsonWrapperPtr JsonWrapper::getSubObject(const std::string& key) const
{
    Guard guard(*this);
    if (!checkKeyType(key, JsonMapping::obj_type)) {
        ZYR_DEBUG(kJsonWrapperChannel, "Can't create object from key \"{0}\"", key);
        return {};
    }
    auto& nested = object_->find(key)->second.get_ref<JsonObject&>();
    return JsonWrapperPtr(new JsonWrapper(JsonViewRegistry::makeView(object_, nested), mutex_));
}

void JsonWrapper::setSubObject(const std::string& key, const JsonWrapperPtr& value)
{
    if (!value) {
        removeKey(key);
        return;
    }
    // Copied before taking this lock: two records set into each other on two
    // threads must not wait for each other.
    JsonValue copy(value->getRawObjectCopy());
    Guard guard(*this);
    storeMember(key, std::move(copy));
}

std::vector<JsonWrapperPtr> JsonWrapper::getArrayOfObjects(const std::string& key) const
{
    Guard guard(*this);
    std::vector<JsonWrapperPtr> result;
    if (!checkKeyType(key, JsonMapping::array_type))
        return result;
    const auto& array = member(key)->get_ref<const JsonArray&>();
    result.reserve(array.size());
    for (const JsonValue& element : array)
        result.push_back(boost::make_shared<JsonWrapper>(JsonMapping::asObject(element)));
    return result;
}

void JsonWrapper::setArrayOfObjects(const std::string& key, const std::vector<JsonWrapperPtr>& values)
{
    JsonArray array;
    array.reserve(values.size());
    for (const JsonWrapperPtr& value : values)
        array.emplace_back(value->getRawObjectCopy()); // an empty pointer fails the null check
    Guard guard(*this);
    storeMember(key, JsonValue(std::move(array)));
}

std::vector<JsonWrapperPtr> JsonWrapper::getValueWrappers() const
{
    JsonObject copy = getRawObjectCopy();
    std::vector<JsonWrapperPtr> result;
    for (auto& member : copy)
        if (member.second.is_object())
            result.push_back(boost::make_shared<JsonWrapper>(std::move(member.second.get_ref<JsonObject&>())));
    return result;
}

JsonWrapperPtr JsonWrapper::getHandle() { return shared_from_this(); }

void JsonWrapper::propertySet(const std::string&) {}

bool JsonWrapper::isThreadSafe() const { return false; }

// -- typed reads -----------------------------------------------------------------

bool JsonWrapper::read(const std::string& key, std::string& out) const
{
    return readTyped(key, JsonMapping::str_type, out);
}

bool JsonWrapper::read(const std::string& key, long long& out) const
{
    return readTyped(key, JsonMapping::int_type, out);
}

bool JsonWrapper::read(const std::string& key, long& out) const
{
    return readTyped(key, JsonMapping::int_type, out);
}

bool JsonWrapper::read(const std::string& key, bool& out) const
{
    return readTyped(key, JsonMapping::bool_type, out);
}

bool JsonWrapper::read(const std::string& key, double& out) const
{
    return readTyped(key, JsonMapping::real_type, out);
}

bool JsonWrapper::read(const std::string& key, JsonArray& out) const
{
    Guard guard(*this);
    if (!checkKeyType(key, JsonMapping::array_type))
        return false;
    out = member(key)->get_ref<const JsonArray&>();
    return true;
}

bool JsonWrapper::read(const std::string& key, TimePoint& out) const
{
    std::string text;
    if (!read(key, text))
        return false;
    auto time = Time::timeFrom8601String(text);
    if (!time)
        return false;
    out = std::chrono::time_point_cast<std::chrono::microseconds>(*time);
    return true;
}

// -- files -------------------------------------------------------------------------

void JsonWrapper::save(const boost::filesystem::path& path, Zyr::Crypto::KeyType keyType) const
{
    Guard guard(*this);
    // The temporary file lies beside the target so that the rename stays on
    // one file system and replaces the target in one step.
    const boost::filesystem::path temp
        = path.parent_path()
        / ("." + path.filename().string() + "." + boost::uuids::to_string(boost::uuids::random_generator()())
           + ".tmp");
    try {
        // Through the gateway with the counter block of the final name, then
        // renamed into place; a stream that failed is never moved.
        LocalStorage().openWrite(temp, keyType, path, LocalStorage::CreateNew, [this](OutputStreamPtr stream) {
            stream->get() << JsonWriter::objectToString(*object_);
        });
    } catch (...) {
        boost::system::error_code ignored;
        boost::filesystem::remove(temp, ignored); // nobody else would clean it up
        throw;
    }
}

bool JsonWrapper::load(const boost::filesystem::path& path, Zyr::Crypto::KeyType keyType)
{
    Guard guard(*this);
    try {
        boost::system::error_code ec;
        const auto status = boost::filesystem::status(path, ec);
        if (ec || !boost::filesystem::exists(status))
            return false;
        JsonFile file(path, keyType);
        JsonWrapperPtr loaded = file.readNext();
        if (!loaded)
            return false;
        object_ = loaded->getRawObjectPtr(); // views of the old object keep it
        return true;
    } catch (...) {
        ZYR_LOG_EXCEPTION(kJsonWrapperChannel, "Could not load the JSON document at " + path.string());
        return false;
    }
}
