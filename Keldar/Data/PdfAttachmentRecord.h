#pragma once
// PdfAttachmentRecord: one embedded file of a PDF document as the source
// stores it, a JSON object with the keys "Id", "ContainerChannelNode",
// "Name", "ChannelPath", "ContentType", "Size" and "LastModified". Members
// it does not know are kept and written back. Locked per operation (see
// JsonBackedModelObject).
//
// PdfAttachments: the list of one container's embedded files as the
// platform layer reports it, in the order of the addAttachment calls.

#include "Keldar/Data/NodeID.h"
#include "Keldar/JSON/JsonBackedModelObject.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <vector>

class PdfAttachmentRecord : public JsonBackedModelObject {
public:
    PdfAttachmentRecord() = default;
    // Shares the wrapper's object.
    explicit PdfAttachmentRecord(const boost::shared_ptr<JsonWrapper>& wrapper) : JsonBackedModelObject(wrapper) {}

    std::int64_t getId() const { return getInt64_t("Id"); }
    void setId(std::int64_t id) { setInt64_t("Id", id); }
    std::int64_t getContainerChannelNode() const { return getInt64_t("ContainerChannelNode"); }
    void setContainerChannelNode(std::int64_t value) { setInt64_t("ContainerChannelNode", value); }
    std::string getName() const { return getString("Name"); }
    void setName(std::string name) { setString("Name", std::move(name)); }
    std::string getChannelPath() const { return getString("ChannelPath"); }
    void setChannelPath(std::string path) { setString("ChannelPath", std::move(path)); }
    std::string getContentType() const { return getString("ContentType"); }
    void setContentType(std::string type) { setString("ContentType", std::move(type)); }
    std::int64_t getSize() const { return getInt64_t("Size"); }
    void setSize(std::int64_t size) { setInt64_t("Size", size); }
    std::int64_t getLastModified() const { return getInt64_t("LastModified"); }
    void setLastModified(std::int64_t time) { setInt64_t("LastModified", time); }
};

using PdfAttachmentRecordPtr = boost::shared_ptr<PdfAttachmentRecord>;

class PdfAttachments {
public:
    explicit PdfAttachments(NodeIDPtr container) : containerNodeID(std::move(container)) {}

    // A record without "Id" for the container.
    void addAttachment(const std::string& name, const std::string& channelPath, const std::string& contentType,
                       long size, std::int64_t lastModified);

    const NodeIDPtr containerNodeID;
    std::vector<PdfAttachmentRecordPtr> entries;
};

using PdfAttachmentsPtr = boost::shared_ptr<PdfAttachments>;
