#pragma once
// Zyr::filesystem::FileWatcher: the base of the platform's watcher of one
// edited working copy. It holds its document weakly and forwards change and
// close notices to it while the document exists; afterwards they do
// nothing. The platform implements start, stop and checkForCleanup, and
// defines construct.

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

class EditableDocument;

namespace Zyr::filesystem {

class FileWatcher {
public:
    virtual ~FileWatcher();

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void checkForCleanup() = 0;
    virtual void notifyDocumentChanged();
    virtual void notifyDocumentClosed();

    // The platform's watcher for the document's copy.
    static boost::shared_ptr<FileWatcher> construct(boost::shared_ptr<EditableDocument> document);

protected:
    explicit FileWatcher(const boost::shared_ptr<EditableDocument>& document);

private:
    const boost::weak_ptr<EditableDocument> document_;
};

} // namespace Zyr::filesystem
