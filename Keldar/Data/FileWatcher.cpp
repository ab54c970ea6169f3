#include "Keldar/Data/FileWatcher.h"

#include "Keldar/Data/EditableDocument.h"

namespace Zyr::filesystem {

FileWatcher::FileWatcher(const boost::shared_ptr<EditableDocument>& document) : document_(document) {}

FileWatcher::~FileWatcher() = default;

void FileWatcher::notifyDocumentChanged()
{
    if (const boost::shared_ptr<EditableDocument> document = document_.lock()) {
        document->notifyDocumentChanged();
    }
}

void FileWatcher::notifyDocumentClosed()
{
    if (const boost::shared_ptr<EditableDocument> document = document_.lock()) {
        document->notifyDocumentClosed();
    }
}

} // namespace Zyr::filesystem
