#pragma once
// MetadataProperty: one custom property of a node's server metadata, a
// JSON-backed record with the keys "name" and "value". Records are shared
// between threads through their own lock.

#include "Keldar/JSON/JsonBackedModelObject.h"

#include <boost/shared_ptr.hpp>

#include <string>

class MetadataProperty : public JsonBackedModelObject {
public:
    MetadataProperty(const std::string& name, const std::string& value);
    ~MetadataProperty() override;

    std::string getName() const;
    std::string getValue() const;
};

using MetadataPropertyPtr = boost::shared_ptr<MetadataProperty>;
