/*
 * Builds JSON records on JsonWrapper, choosing by constructor whether the object is copied or
 * shared.
 */
#include "Keldar/JSON/JsonBackedModelObject.h"

JsonBackedModelObject::JsonBackedModelObject() = default;

JsonBackedModelObject::JsonBackedModelObject(const JsonObject& object) : JsonWrapper(object) {}

JsonBackedModelObject::JsonBackedModelObject(const boost::shared_ptr<JsonWrapper>& wrapper) : JsonWrapper(wrapper) {}

// The shared-from-this base starts empty, so the copy never points to the other record's owner.
JsonBackedModelObject::JsonBackedModelObject(const JsonBackedModelObject& other)
    : boost::enable_shared_from_this<JsonWrapper>(), JsonWrapper(other.getRawObjectCopy())
{
}

JsonBackedModelObject::~JsonBackedModelObject() = default;

bool JsonBackedModelObject::isThreadSafe() const { return true; }
