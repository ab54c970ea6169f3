// The JSON object form of NodeID, {"id", "type"}: the server's EntityHandle.
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Generated/ServerModel/EntityHandle.h"
#include "Keldar/JSON/JsonMapping.h"
#include "Keldar/JSON/JsonWrapper.h"

NodeID::NodeID(const JsonWrapper& json)
    : value_(json.getInt64_t(FIELD_value))
{
}

// The handle is dereferenced unchecked, so it must be non-null.
NodeIDPtr NodeID::make(const boost::shared_ptr<ServerModel::EntityHandle>& handle)
{
    return NodeClass::withModelName(handle->getType()).makeNodeID(handle->getId());
}

NodeIDPtr NodeID::construct(const JsonWrapper& json)
{
    // The kind of "id" is tested apart from its value because an absent or mistyped one reads as
    // 0, which is also a legitimate id.
    const bool hasIntegerId = json.valueType(FIELD_value) == JsonMapping::int_type;
    const value_t value = json.getInt64_t(FIELD_value); // logs a mistyped "id"
    if (!hasIntegerId) {
        return NodeIDPtr();
    }
    return NodeClass::withModelName(json.getString(FIELD_modelType)).makeNodeID(value);
}

// Only the type name is swapped, never the value: BrowseLibrary-5 goes out as id 5 with type
// "com.velmor.zyr.client.Library". The index and archive forms make no such swap, so they keep the
// browse type.
NodeID::operator boost::shared_ptr<ServerModel::EntityHandle>() const
{
    // The server knows browsed libraries and documents by their plain types.
    const std::string& modelType
        = isBrowseLibrary()       ? NodeIDConcreteType<NodeIDTypes::Library_type>::type().getModelType()
        : isBrowseChannelNode() ? NodeIDConcreteType<NodeIDTypes::ChannelNode_type>::type().getModelType()
                                : getModelType();
    const JsonWrapperPtr json = JsonWrapper::make();
    json->setInt64_t(FIELD_value, getValue());
    json->setString(FIELD_modelType, modelType);
    return ServerModel::EntityHandle::make(json);
}
