#pragma once
// MetadataProperty: one custom property of a node's server metadata, a
// JSON-backed record with the keys "name" and "value", as the user interface
// and the bridge show it. Records are shared between threads through their
// own lock.

#include "Keldar/JSON/JsonBackedModelObject.h"

#include <boost/shared_ptr.hpp>

#include <string>

class MetadataProperty : public JsonBackedModelObject {
public:
    MetadataProperty();
    // Shares the wrapper's object (and its lock).
    explicit MetadataProperty(const boost::shared_ptr<JsonWrapper>& wrapper);
    MetadataProperty(const std::string& name, const std::string& value);
    ~MetadataProperty() override;

    // Empty texts when the key is missing or not a string.
    std::string getName() const;
    std::string getValue() const;
    void setName(const std::string& name);
    void setValue(const std::string& value);

    std::string getDisplayName() const;
    std::string getDisplayValue() const;
};

using MetadataPropertyPtr = boost::shared_ptr<MetadataProperty>;
