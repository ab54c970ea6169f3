#pragma once
// EditableDocument: a checked-out, plain copy of a node's data in the
// working folder, watched for changes that are uploaded as new data of the
// node. This is the part the node model reaches. The editing manager owns
// it from check-out to clean-up; any thread may call it.

#include <boost/shared_ptr.hpp>

#include <string>

class EditableDocument {
public:
    virtual ~EditableDocument() = default;

    // The path of the checked-out copy.
    virtual std::string getFilePath() const = 0;
    // The editor closed the copy; the document's uploader cleans up.
    virtual void notifyDocumentClosed() = 0;
    // The copy changed on disk; the document's uploader sends it.
    virtual void notifyDocumentChanged() = 0;
    // Queues the copy as new data of the node when it differs from what was
    // checked out; false when the copy could not be read yet (the uploader
    // tries again).
    virtual bool uploadIfModified() = 0;
    // The last step after the editor closed the copy: uploads what is left
    // and has the editing manager forget the document.
    virtual void cleanupFile() = 0;
};

using EditableDocumentPtr = boost::shared_ptr<EditableDocument>;
