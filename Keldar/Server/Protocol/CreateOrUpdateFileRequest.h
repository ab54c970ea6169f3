#pragma once
// CreateOrUpdateFileRequest: the body of one send of an upload item, a
// snapshot of a copy of the item (later changes to the queue's item do not
// reach it). The pre-upload body holds the JSON description ("file-info");
// once the item has done its pre-upload, the upload body adds the
// document's bytes ("file-data"). Bodies are multipart files in the
// post-data folder, encrypted with KeyType::Default, written in one
// streaming pass. No lock: one thread at a time.

#include "Keldar/Data/NodeID.h"
#include "Keldar/Data/UploadQueueItem.h"

#include <boost/filesystem/path.hpp>

#include <string>

class CreateOrUpdateFileRequest {
public:
    struct UpdateBehaviourOnConflict {
        static const std::string ASK;       // "Ask"
        static const std::string OVERWRITE; // "Overwrite"
    };

    explicit CreateOrUpdateFileRequest(UploadQueueItem item);
    virtual ~CreateOrUpdateFileRequest();

    // The upload description: pretty-printed JSON, members in key order.
    std::string jsonString() const;
    // Writes a new body file under "updateRequests" from the item's data
    // file (read with KeyType::BinaryData) and returns its path; an empty
    // path when the data file is missing or the body could not be written
    // (logged). A temporary file a failure leaves stays in the temporary
    // folder.
    boost::filesystem::path makePostDataFile(const boost::filesystem::path& dataPath);
    // True while the item has not done its pre-upload.
    bool isPreUpload() const;

private:
    NodeIDPtr serverSideNodeId_;
    std::string ancestorHash_;
    std::string name_;
    std::string contentType_;
    NodeIDPtr parentNodeId_;
    NodeIDPtr clientSideNodeId_;
    std::string behaviourOnConflict_;
    UploadQueueItem item_;
};
