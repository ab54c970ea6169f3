#pragma once
// UploadQueueItem: one pending upload of a document, a new one or a new
// version of a server node. A copyable value record: the create-or-update
// request and the pending-upload lister take a copy and only read it; the
// copy takes every field, the queue reference included.
//
// An item kept by the upload queue also knows its record (a random UUID
// naming its record and its copy of the data) and its queue, held weakly:
// save() rewrites the record through the queue and does nothing once the
// queue is gone. The set-aside flag lives in memory only, so a restart
// clears it. Every member takes the item's lock: any thread may call.

#include "Keldar/Data/ConflictResolverUserInputField.h"
#include "Keldar/Data/NodeID.h"

#include <boost/filesystem/path.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>
#include <mutex>
#include <string>

class UploadQueue;

class UploadQueueItem {
public:
    enum ConflictBehaviour : int {
        Ask = 0,
        Overwrite = 1,
    };

    struct Fields {
        NodeIDPtr serverSideNodeID; // null for a new document
        NodeIDPtr clientSideNodeID;
        NodeIDPtr parentNodeID; // may be null
        std::string name;
        std::string ancestorHash;
        std::string contentType;
        ConflictBehaviour conflictBehaviour = Ask;
        ConflictResolverUserInputFieldList userInputFields;
        bool donePreUpload = false;
        // The queue's bookkeeping: the record's UUID, the order it was queued
        // in, where its copy of the data lies, and whether its upload phase
        // was sent (a restart finds out whether it landed).
        std::string recordId;
        std::int64_t sequence = 0;
        boost::filesystem::path enqueuedDataPath;
        bool inFlight = false;
    };

    explicit UploadQueueItem(Fields fields, boost::weak_ptr<UploadQueue> queue = {});
    UploadQueueItem(const UploadQueueItem& other);
    UploadQueueItem& operator=(const UploadQueueItem& other);

    NodeIDPtr getServerSideNodeID() const;
    NodeIDPtr getClientSideNodeID() const;
    NodeIDPtr getParentNodeID() const;
    std::string getName() const;
    // The hash of the server version the edit started from.
    std::string getAncestorHash() const;
    std::string getContentType() const;
    ConflictBehaviour getConflictBehaviour() const;
    // The check-in answers, in the server's order (a copy of the list).
    ConflictResolverUserInputFieldList getUserInputFields() const;
    bool hasDonePreUpload() const;
    std::string getRecordId() const;
    std::int64_t getSequence() const;
    // The item's copy of the data in the queue's "QueueData" folder; empty
    // for an item that has no record.
    boost::filesystem::path getEnqueuedDataPath() const;
    bool isInFlight() const;
    // Set aside after a failure the user has not resolved yet.
    bool isSetAside() const;
    // Every field at once, under one lock.
    Fields getFields() const;

    void setConflictBehaviour(ConflictBehaviour behaviour);
    void setUserInputFields(const ConflictResolverUserInputFieldList& fields);
    void setDonePreUpload(bool done);
    void setInFlight(bool inFlight);
    void setSetAside(bool setAside);

    // Rewrites the item's record through its queue; the queue's storage
    // errors pass to the caller.
    void save();

private:
    mutable std::mutex mutex_;
    Fields fields_;
    boost::weak_ptr<UploadQueue> queue_;
    bool setAside_ = false;
};

using UploadQueueItemPtr = boost::shared_ptr<UploadQueueItem>;
