#pragma once
// JsonBackedModelObject: the base of every record kept as JSON. It is a
// JsonWrapper that answers isThreadSafe() with true, so every operation of
// the wrapper holds the record's recursive mutex and one record may be
// shared between threads; a sequence of operations is not atomic. Unlike a
// JsonWrapper, copying a record copies its object.

#include "Keldar/JSON/JsonWrapper.h"

class JsonBackedModelObject : public JsonWrapper {
public:
    JsonBackedModelObject();                                      // new empty object
    explicit JsonBackedModelObject(const JsonObject& object);     // deep copy
    explicit JsonBackedModelObject(const boost::shared_ptr<JsonWrapper>& wrapper); // shares its object
    JsonBackedModelObject(const JsonBackedModelObject& other);    // deep copy
    ~JsonBackedModelObject() override;

    bool isThreadSafe() const override;
};

using JsonBackedModelObjectPtr = boost::shared_ptr<JsonBackedModelObject>;
