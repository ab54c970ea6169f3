// The hand-written member of the generated LibraryChannelNodeDTO.
#include "Keldar/Generated/ServerModel/LibraryChannelNodeDTO.h"

namespace ServerModel {

// "channelNodeId" wins; an entry that carries only the member's node object
// still yields that object's "id". A "channelNode" that is not an object
// gives no sub-object and so 0. Several locked reads, not atomic as a whole.
int64_t LibraryChannelNodeDTO::getChannelNodeId() const
{
    if (hasChannelNodeId())
        return LibraryChannelNodeDTOBase::getChannelNodeId();
    if (!hasChannelNode())
        return 0;
    const boost::shared_ptr<JsonWrapper> node = getChannelNode();
    if (!node || !node->hasKey("id"))
        return 0;
    return node->getInt64_t("id");
}

} // namespace ServerModel
