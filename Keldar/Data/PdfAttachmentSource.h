#pragma once
// PdfAttachmentSource: the data store's source of the files embedded in PDF
// documents. Each container document has one attachment-list node whose
// children are its attachments; the platform layer reports the embedded
// files (storePdfAttachments) and extracts or re-embeds them in answer to
// the events the source raises. The node data factory reaches it for an
// attachment's data path and data. Any thread may call it.

#include "Keldar/Data/NodeID.h"
#include "Keldar/Data/NodeSource/ChildLister.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Ostrum/Component.h"

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include <string>

class DataStore;
class NodeData;
class PdfAttachments;

class PdfAttachmentSource : public NodeSource, public ChildLister, public Zyr::Component {
public:
    // A new PdfAttachmentSourceImpl over the store; makes its data folder.
    static boost::shared_ptr<PdfAttachmentSource> make(const boost::shared_ptr<DataStore>& dataStore);

    ~PdfAttachmentSource() override = default;

    NodePtr getNode(const NodeID& id) override = 0;
    // Subscribes to the events the source follows and loads the stored
    // records; the base definitions keep the shut-down flag.
    void init() override = 0;
    void shutdown() override = 0;
    // Merges the container's current list of embedded files into the
    // stored records (the container node may be empty).
    virtual void storePdfAttachments(const NodePtr& container, const boost::shared_ptr<PdfAttachments>& list) = 0;
    // The attachment's data file in the source's folder.
    virtual boost::filesystem::path pathToNodeData(const NodeID& id) = 0;
    // Places the attachment's data: a present, unprocessed file is reported
    // emplaced; a missing one is extracted from its container document.
    virtual void requestForAttachmentData(const Node& node, const boost::shared_ptr<NodeData>& data) = 0;
    NodeIDListPtr listChildrenFor(const NodeID& id) override = 0;
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID& id, Time::SteadyTimePoint since) override = 0;
    // Writes the file's content as the attachment node's data; a file that
    // cannot be opened is logged, not thrown.
    virtual void uploadPdfAttachment(const NodeIDPtr& attachmentId, const std::string& path) = 0;
};

using PdfAttachmentSourcePtr = boost::shared_ptr<PdfAttachmentSource>;
