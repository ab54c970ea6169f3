#pragma once
// PdfAttachmentSourceImpl: the attachment records of every container of one
// data store, kept in "PdfAttachments.json" (key type NodeState) and saved
// after every change, with one data file per attachment in the folder
// "PdfAttachments" (key type BinaryData). An attachment keeps the random id
// it got when its name was first stored for its container, so its identity
// resolves again after a restart.
//
// recordsMutex (recursive) guards the records and is held across the file
// write. The node data factory calls in while it holds a node data lock, so
// the source never calls the node data factory, nor raises events, while it
// holds recordsMutex. Events go out for the worker pool. Handlers hold the
// source weakly. Any thread may call.

#include "Keldar/Data/PdfAttachmentRecord.h"
#include "Keldar/Data/PdfAttachmentSource.h"
#include "Keldar/Server/ServerRef.h"
#include "Ostrum/HasEventHandlers.h"

#include <boost/enable_shared_from_this.hpp>

#include <mutex>
#include <vector>

class Event;

class PdfAttachmentSourceImpl : public PdfAttachmentSource,
                                public boost::enable_shared_from_this<PdfAttachmentSourceImpl>,
                                public HasDataStoreRef {
public:
    // Registers the two classes and creates the data folder (what that
    // throws passes).
    explicit PdfAttachmentSourceImpl(const boost::shared_ptr<DataStore>& dataStore);
    ~PdfAttachmentSourceImpl() override;

    void init() override;
    // Unsubscribes and saves the records.
    void shutdown() override;

    // The list node of a PdfFileList identity, a new attachment node of a
    // PdfAttachment identity ("Unknown Attachment" without a record), else
    // empty.
    NodePtr getNode(const NodeID& id) override;
    void storePdfAttachments(const NodePtr& container, const PdfAttachmentsPtr& list) override;
    boost::filesystem::path pathToNodeData(const NodeID& id) override;
    void requestForAttachmentData(const Node& node, const boost::shared_ptr<NodeData>& data) override;
    // The container's attachments for a PdfFileList identity, else empty.
    NodeIDListPtr listChildrenFor(const NodeID& id) override;
    // Now: every list is already stale.
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID& id, Time::SteadyTimePoint since) override;
    // Replaces the data file safely: a failed copy leaves the previous one.
    void uploadPdfAttachment(const NodeIDPtr& attachmentId, const std::string& path) override;

    PdfAttachmentRecordPtr findAttachment(const NodeID& id);
    NodePtr findContainerNodeForAttachment(const NodeID& id);

    void nodeDeleted(const boost::shared_ptr<Event>& event);
    void extractionFinished(const boost::shared_ptr<Event>& event);
    void dataFileBecameStale(const boost::shared_ptr<Event>& event);

private:
    void loadAttachments();
    void saveAttachments();
    static boost::filesystem::path makeSavePath(const boost::shared_ptr<DataStore>& dataStore);
    static void raiseAttachmentDeleted(std::int64_t id);
    void unlinkAttachmentFile(const NodeID& id);
    // The container node of that value: the channel node, else the browse node.
    NodePtr findContainerNode(std::int64_t value);

    std::recursive_mutex recordsMutex;
    std::vector<PdfAttachmentRecordPtr> records;
    const boost::filesystem::path dataFolder;
    const std::string arrayKey = "attachments";
    HasEventHandlers handlers;
};
