#pragma once
// PdfAttachmentSource: the data store's source of the PDF attachments of
// documents. This is the part the node model reaches: new content for one
// attachment. Any thread may call it.

#include "Keldar/Data/NodeID.h"
#include "Keldar/Data/NodeSource/ChildLister.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

#include <string>

class PdfAttachmentSource : public NodeSource, public ChildLister, public Zyr::Component {
public:
    ~PdfAttachmentSource() override = default;

    // Writes the file's content as the attachment node's data; a file that
    // cannot be opened is logged, not thrown.
    virtual void uploadPdfAttachment(const NodeIDPtr& attachmentId, const std::string& path) = 0;
};

using PdfAttachmentSourcePtr = boost::shared_ptr<PdfAttachmentSource>;
