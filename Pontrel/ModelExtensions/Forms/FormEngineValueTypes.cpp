/*
 * Gives the forms engine's text-backed kinds their fixed values and turns the answers to its
 * requests into JSON text. Each fixed value is a function-local static, built at first use and
 * shared by reference from then on. The answers collect their present fields in a JSON object
 * before it becomes text, so the receiver sees a missing key and not a null.
 */
#include "Pontrel/ModelExtensions/Forms/FormEngineValueTypes.h"

namespace Pontrel {

namespace {

// Present fields only: an absent one leaves its key out.
template <class V>
void putIfPresent(Halvik::JsonObject& object, const char* key, const std::optional<V>& value)
{
    if (value) {
        object[key] = *value;
    }
}

} // namespace

const std::array<FormEngineSaveType, 3>& FormEngineSaveType::all()
{
    // The order matters: the named accessors below pick their value by index, 0 for Autosave, 1
    // for Save and 2 for Submit.
    static const std::array<FormEngineSaveType, 3> types{FormEngineSaveType("Autosave"), FormEngineSaveType("Save"),
                                                         FormEngineSaveType("Submit")};
    return types;
}

const FormEngineSaveType& FormEngineSaveType::Autosave()
{
    return all()[0];
}

const FormEngineSaveType& FormEngineSaveType::Save()
{
    return all()[1];
}

const FormEngineSaveType& FormEngineSaveType::Submit()
{
    return all()[2];
}

std::optional<FormEngineSaveType> FormEngineSaveType::makeInstance(const std::optional<std::string>& rawValue)
{
    if (!rawValue) {
        return std::nullopt;
    }
    // The match is exact and case-sensitive: "Save" is found, while "save" and an empty text give
    // none.
    for (const auto& type : all()) {
        if (type.rawValue() == *rawValue) {
            return type;
        }
    }
    return std::nullopt;
}

const FormEngineRunMode& FormEngineRunMode::Normal()
{
    static const FormEngineRunMode mode("Normal");
    return mode;
}

const FormEngineRunMode& FormEngineRunMode::Search()
{
    static const FormEngineRunMode mode("Search");
    return mode;
}

const FormEngineDetailButtonID& FormEngineDetailButtonID::Cancel()
{
    static const FormEngineDetailButtonID id("Cancel");
    return id;
}

const FormEngineDetailButtonID& FormEngineDetailButtonID::Delete()
{
    static const FormEngineDetailButtonID id("Delete");
    return id;
}

const FormEngineDetailButtonID& FormEngineDetailButtonID::Done()
{
    static const FormEngineDetailButtonID id("Done");
    return id;
}

std::string BarcodeResult::toJsonString() const
{
    Halvik::JsonObject object;
    putIfPresent(object, "data", data);
    putIfPresent(object, "type", type);
    return jsonTextOrEmpty(object);
}

std::string AssignResult::toJsonString() const
{
    Halvik::JsonObject object;
    putIfPresent(object, "assigneeName", assigneeName);
    return jsonTextOrEmpty(object);
}

std::string SaveFormResponse::toJsonString() const
{
    Halvik::JsonObject object;
    putIfPresent(object, "errorMessage", errorMessage);
    // The test is on presence and not on the value, so a success of false is still written as a
    // key.
    putIfPresent(object, "success", success);
    putIfPresent(object, "id", id);
    return jsonTextOrEmpty(object);
}

} // namespace Pontrel
