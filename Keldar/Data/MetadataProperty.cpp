#include "Keldar/Data/MetadataProperty.h"

namespace {

const char* const kMetadataPropertyName = "name";
const char* const kMetadataPropertyValue = "value";

} // namespace

MetadataProperty::MetadataProperty(const std::string& name, const std::string& value)
{
    setString(kMetadataPropertyName, name);
    setString(kMetadataPropertyValue, value);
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
