// The server JSON form of Node: the node object of the server's replies,
// read by the constructor and written by writeNodeJson.
#include "Keldar/Data/Metadata.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Generated/ServerModel/NodeDTO.h"
#include "Keldar/JSON/JsonMapping.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Time.h"

#include <boost/format.hpp>

namespace {

// Reads the key when present; a mistyped value leaves the member unchanged.
template <class T>
void readIfPresent(const JsonWrapper& json, const std::string& key, T& member)
{
    // An absent key keeps the value that Node(id) gave the member, so an optional member stays
    // unset.
    if (json.hasKey(key)) {
        json.read(key, member);
    }
}

} // namespace

// The identity comes from the caller and is not compared with the JSON. The delegated constructor
// runs first, so its defaults are in place before any key is read.
Node::Node(const NodeID& id, const JsonWrapper& json, const boost::shared_ptr<Server>& server)
    : Node(id)
{
    metadata_.reset(new Metadata(json));
    server_ = server;

    // Only a library whose reply holds both keys can have its status changed here; otherwise
    // status_ keeps its default.
    if (id.getType() == NodeIDConcreteType<NodeIDTypes::Library_type>::type() && json.hasKey("sizeKnown")
        && json.hasKey("tooLarge")) {
        // These starting values mean "nothing to report", so a mistyped value does not change the
        // status by itself.
        bool sizeKnown = true;
        bool tooLarge = false;
        json.read("sizeKnown", sizeKnown);
        json.read("tooLarge", tooLarge);
        // Too large wins over unknown size: tooLarge true with sizeKnown false gives 2, not 1.
        if (tooLarge) {
            status_ = 2;
        } else if (!sizeKnown) {
            status_ = 1;
        }
    }
    readIfPresent(json, "name", title_);
    // Covers a missing name as well as an empty one by using the printed form of the identity as
    // the title.
    if (title_.empty()) {
        title_ = (boost::format("%1%") % id).str();
    }
    readIfPresent(json, "description", description_);
    readIfPresent(json, "analyzedName", analyzedName_);
    readIfPresent(json, "channelPath", channelPath_);
    readIfPresent(json, "nodeType", nodeType_);
    readIfPresent(json, "contentType", contentType_);
    readIfPresent(json, "size", size_);
    readIfPresent(json, "syncTime", syncTime_);
    // Not taken from the reply: each node built from JSON counts as added now, by the local clock,
    // and as a first add. The values kept in an index document come back only through the
    // constructor that reads it.
    addedTime_ = Time::millisecondsSinceEpoch(Time::currentUTCTime());
    firstAdd_ = true;
    if (json.hasKey("icon")) {
        // The icon may arrive as an object or as a plain value. {"id": 7} is only logged and
        // leaves icon_ at its default, while a string such as "folder" is stored.
        if (json.valueType("icon") == JsonMapping::obj_type) {
            const JsonWrapper::Ptr iconObject = json.getSubObject("icon");
            long long iconId = 0;
            if (iconObject->hasKey("id") && iconObject->read("id", iconId)) {
                ZYR_DEBUG("Node", "{0} has iconID {1} (ignored)", id, iconId);
            }
        } else {
            json.read("icon", icon_);
        }
    }
    readIfPresent(json, "binaryLastModifiedTime", binaryLastModifiedTime_);
    readIfPresent(json, "nsthread", nsthread_);
    readIfPresent(json, "nsleft", nsleft_);
    readIfPresent(json, "nsright", nsright_);
    readIfPresent(json, "channelParent", channelParent_);
    readIfPresent(json, "nodeOrder", nodeOrder_);
    readIfPresent(json, "forcedSync", forcedSync_);
    readIfPresent(json, "writable", writable_);
    readIfPresent(json, "numberOfChildren", numberOfChildren_);
    readIfPresent(json, "canEmail", canEmail_);
    readIfPresent(json, "canPrint", canPrint_);
    readIfPresent(json, "canOpenIn", canOpenIn_);
    readIfPresent(json, "openInMsg", openInMsg_);
    readIfPresent(json, "printMsg", printMsg_);
    readIfPresent(json, "emailMsg", emailMsg_);
    readIfPresent(json, "channelSpecificId", channelSpecificId_);
    // Accepts a second spelling of the key. It is read last, so if both are present this one
    // decides: "channelSpecificId" with "a" and "channelSpecificID" with "b" gives "b".
    readIfPresent(json, "channelSpecificID", channelSpecificId_);
}

// Not an exact mirror of the constructor: the identity's value is sent although the constructor
// does not read it, while status_, addedTime_ and firstAdd_ stay local.
boost::shared_ptr<ServerModel::NodeDTO> Node::writeNodeJson() const
{
    const boost::shared_ptr<ServerModel::NodeDTO> dto = ServerModel::NodeDTO::make();
    dto->setId(id_->getValue());
    // The pointer is tested before use, and empty server metadata is left out, so
    // JsonWrapper::make is not given an empty text.
    if (metadata_ && !metadata_->getServerMetadata().getJson().empty()) {
        dto->setMetadata(JsonWrapper::make(metadata_->getServerMetadata().getJson()));
    }
    dto->setName(title_);
    // As in the index document, an unset optional value leaves its property untouched, which keeps
    // it distinct from an empty description.
    if (description_) {
        dto->setDescription(*description_);
    }
    dto->setAnalyzedName(analyzedName_);
    dto->setChannelPath(channelPath_);
    // The type is held as text in Node and converted to the record's own type only here.
    dto->setNodeType(ServerModel::NodeTypeFromString(nodeType_));
    dto->setContentType(contentType_);
    dto->setSize(size_);
    dto->setSyncTime(syncTime_);
    dto->setIcon(icon_);
    dto->setBinaryLastModifiedTime(binaryLastModifiedTime_);
    if (nsthread_) {
        dto->setNsthread(*nsthread_);
    }
    if (nsleft_) {
        dto->setNsleft(*nsleft_);
    }
    if (nsright_) {
        dto->setNsright(*nsright_);
    }
    if (channelParent_) {
        dto->setChannelParent(*channelParent_);
    }
    dto->setNodeOrder(nodeOrder_);
    // The record has no property for it; the server reads the plain key.
    dto->setBool("forcedSync", forcedSync_);
    if (writable_) {
        dto->setWritable(*writable_);
    }
    // The index document does not carry this count, so a node read from the index sends the
    // default from Node(id).
    dto->setNumberOfChildren(numberOfChildren_);
    dto->setCanEmail(canEmail_);
    dto->setCanPrint(canPrint_);
    dto->setCanOpenIn(canOpenIn_);
    dto->setOpenInMsg(openInMsg_);
    dto->setPrintMsg(printMsg_);
    dto->setEmailMsg(emailMsg_);
    dto->setChannelSpecificId(channelSpecificId_);
    return dto;
}
