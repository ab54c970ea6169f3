/*
 * Keeps a name and a value in the JSON record held by the base class; setters write to that record
 * and getters read it, so no second copy can go stale. The display forms return the stored texts
 * unchanged.
 */
#include "Keldar/Data/MetadataProperty.h"

namespace {

// Getter and setter share each key; a renamed key would make records holding the old one read as
// empty.
const char* const kMetadataPropertyName = "name";
const char* const kMetadataPropertyValue = "value";

} // namespace

MetadataProperty::MetadataProperty() = default;

MetadataProperty::MetadataProperty(const boost::shared_ptr<JsonWrapper>& wrapper) : JsonBackedModelObject(wrapper) {}

MetadataProperty::MetadataProperty(const std::string& name, const std::string& value)
{
    setName(name);
    setValue(value);
}

MetadataProperty::~MetadataProperty() = default;

std::string MetadataProperty::getName() const
{
    return getString(kMetadataPropertyName);
}

std::string MetadataProperty::getValue() const
{
    return getString(kMetadataPropertyValue);
}

void MetadataProperty::setName(const std::string& name)
{
    setString(kMetadataPropertyName, name);
}

void MetadataProperty::setValue(const std::string& value)
{
    setString(kMetadataPropertyValue, value);
}

std::string MetadataProperty::getDisplayName() const
{
    return getName();
}

std::string MetadataProperty::getDisplayValue() const
{
    return getValue();
}
