#pragma once
// UploadQueueItem: one pending upload of a document, a new one or a new
// version of a server node, as the create-or-update request reads it. A
// copyable value record: readers take a copy and only read it. (The upload
// queue that keeps and archives items comes with the transfer queues.)

#include "Keldar/Data/ConflictResolverUserInputField.h"
#include "Keldar/Data/NodeID.h"

#include <string>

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
    };

    explicit UploadQueueItem(Fields fields) : fields_(std::move(fields)) {}

    NodeIDPtr getServerSideNodeID() const { return fields_.serverSideNodeID; }
    NodeIDPtr getClientSideNodeID() const { return fields_.clientSideNodeID; }
    NodeIDPtr getParentNodeID() const { return fields_.parentNodeID; }
    std::string getName() const { return fields_.name; }
    // The hash of the server version the edit started from.
    std::string getAncestorHash() const { return fields_.ancestorHash; }
    std::string getContentType() const { return fields_.contentType; }
    ConflictBehaviour getConflictBehaviour() const { return fields_.conflictBehaviour; }
    // The check-in answers, in the server's order (a copy of the list).
    ConflictResolverUserInputFieldList getUserInputFields() const { return fields_.userInputFields; }
    bool hasDonePreUpload() const { return fields_.donePreUpload; }

private:
    Fields fields_;
};
