#pragma once
// PdfAttachmentSource: the data store's source of the PDF attachments of
// documents. This is the part the node model and the node data factory
// reach: where an attachment's data lies, placing or fetching it, and new
// content for one attachment. Any thread may call it.

#include "Keldar/Data/NodeID.h"
#include "Keldar/Data/NodeSource/ChildLister.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Ostrum/Component.h"

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include <string>

class NodeData;

class PdfAttachmentSource : public NodeSource, public ChildLister, public Zyr::Component {
public:
    ~PdfAttachmentSource() override = default;

    // The attachment's data file in the source's folder.
    virtual boost::filesystem::path pathToNodeData(const NodeID& id) = 0;
    // Places the attachment's data: a present, unprocessed file is reported
    // emplaced; a missing one is extracted from its container document.
    virtual void requestForAttachmentData(const Node& node, const boost::shared_ptr<NodeData>& data) = 0;
    // Writes the file's content as the attachment node's data; a file that
    // cannot be opened is logged, not thrown.
    virtual void uploadPdfAttachment(const NodeIDPtr& attachmentId, const std::string& path) = 0;
};

using PdfAttachmentSourcePtr = boost::shared_ptr<PdfAttachmentSource>;
