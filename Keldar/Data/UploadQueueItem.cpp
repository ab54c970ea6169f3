/*
 * Guards the state of one pending upload with a single mutex per item, so that a thread reading it
 * never meets a half-written value. Getters hand out copies and setters change memory alone;
 * save() then passes the whole item to the queue to have its record rewritten. A change that must
 * outlive a restart therefore takes two steps, the setter first and save() after it, as the upload
 * sync does with the pre-upload and in-flight flags.
 */
#include "Keldar/Data/UploadQueueItem.h"

#include "Keldar/Data/UploadQueue.h"

UploadQueueItem::UploadQueueItem(Fields fields, boost::weak_ptr<UploadQueue> queue)
    : fields_(std::move(fields))
    , queue_(std::move(queue))
{
}

UploadQueueItem::UploadQueueItem(const UploadQueueItem& other)
{
    // The new item starts with its own unlocked mutex, since a mutex cannot be copied. The members
    // are assigned in the body rather than in an initializer list so that all three are read under
    // one lock of the source.
    std::lock_guard<std::mutex> lock(other.mutex_);
    fields_ = other.fields_;
    queue_ = other.queue_;
    setAside_ = other.setAside_;
}

UploadQueueItem& UploadQueueItem::operator=(const UploadQueueItem& other)
{
    // Assigning an item to itself must skip the block: it would lock the same non-recursive mutex
    // twice.
    if (this != &other) {
        // Both locks are taken together without deadlock, even when one thread runs a = b while
        // another runs b = a.
        std::scoped_lock lock(mutex_, other.mutex_);
        fields_ = other.fields_;
        queue_ = other.queue_;
        setAside_ = other.setAside_;
    }
    return *this;
}

// The returned copy is made before the guard releases the lock. Two getter calls in a row may
// still straddle a setter; getFields() gives a view that belongs together.
#define UPLOAD_ITEM_GETTER(Type, name, member)                                                                         \
    Type UploadQueueItem::name() const                                                                                 \
    {                                                                                                                  \
        std::lock_guard<std::mutex> lock(mutex_);                                                                      \
        return member;                                                                                                 \
    }

UPLOAD_ITEM_GETTER(NodeIDPtr, getServerSideNodeID, fields_.serverSideNodeID)
UPLOAD_ITEM_GETTER(NodeIDPtr, getClientSideNodeID, fields_.clientSideNodeID)
UPLOAD_ITEM_GETTER(NodeIDPtr, getParentNodeID, fields_.parentNodeID)
UPLOAD_ITEM_GETTER(std::string, getName, fields_.name)
UPLOAD_ITEM_GETTER(std::string, getAncestorHash, fields_.ancestorHash)
UPLOAD_ITEM_GETTER(std::string, getContentType, fields_.contentType)
UPLOAD_ITEM_GETTER(UploadQueueItem::ConflictBehaviour, getConflictBehaviour, fields_.conflictBehaviour)
UPLOAD_ITEM_GETTER(ConflictResolverUserInputFieldList, getUserInputFields, fields_.userInputFields)
UPLOAD_ITEM_GETTER(bool, hasDonePreUpload, fields_.donePreUpload)
UPLOAD_ITEM_GETTER(std::string, getRecordId, fields_.recordId)
UPLOAD_ITEM_GETTER(std::int64_t, getSequence, fields_.sequence)
UPLOAD_ITEM_GETTER(boost::filesystem::path, getEnqueuedDataPath, fields_.enqueuedDataPath)
UPLOAD_ITEM_GETTER(bool, isInFlight, fields_.inFlight)
UPLOAD_ITEM_GETTER(bool, isSetAside, setAside_)
UPLOAD_ITEM_GETTER(UploadQueueItem::Fields, getFields, fields_)

#undef UPLOAD_ITEM_GETTER

void UploadQueueItem::setConflictBehaviour(ConflictBehaviour behaviour)
{
    std::lock_guard<std::mutex> lock(mutex_);
    fields_.conflictBehaviour = behaviour;
}

void UploadQueueItem::setUserInputFields(const ConflictResolverUserInputFieldList& fields)
{
    std::lock_guard<std::mutex> lock(mutex_);
    fields_.userInputFields = fields;
}

void UploadQueueItem::setDonePreUpload(bool done)
{
    std::lock_guard<std::mutex> lock(mutex_);
    fields_.donePreUpload = done;
}

void UploadQueueItem::setInFlight(bool inFlight)
{
    std::lock_guard<std::mutex> lock(mutex_);
    fields_.inFlight = inFlight;
}

void UploadQueueItem::setSetAside(bool setAside)
{
    std::lock_guard<std::mutex> lock(mutex_);
    setAside_ = setAside;
}

void UploadQueueItem::save()
{
    boost::shared_ptr<UploadQueue> queue;
    {
        // The lock covers only the step from weak to shared pointer. Holding it during saveItem
        // would deadlock as soon as the queue called a getter of this item, while the shared
        // pointer keeps the queue alive for the length of the call.
        std::lock_guard<std::mutex> lock(mutex_);
        queue = queue_.lock();
    }
    if (queue) {
        queue->saveItem(*this);
    }
}
