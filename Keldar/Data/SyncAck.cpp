/*
 * Collects the acknowledgements of a run as lines of JSON in one open file and hands that file to
 * the queue. insert and insertAll append under a mutex, and enqueue takes the same mutex to close
 * the file, have the queue make a batch of it and delete it. Once enqueue has run, the object
 * takes no more entries.
 */
#include "Keldar/Data/SyncAck.h"

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/SyncAckQueue.h"
#include "Keldar/Generated/ServerModel/EntityHandle.h"
#include "Keldar/JSON/JsonWriter.h"
#include "Ostrum/Debug/Assert.h"
#include "Ostrum/UUID.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include <utility>

SyncAck::SyncAck(boost::shared_ptr<SyncAckQueue> queue, const Zyr::filesystem::path& openFolder)
    : queue_(std::move(queue)), ackFilePath_(openFolder / UUID::makeRandom().toString())
{
    ackFile_ = LocalStorage().openWrite(ackFilePath_, Zyr::Crypto::KeyType::NodeState, ackFilePath_,
                                        LocalStorage::CreateNew);
}

SyncAck::~SyncAck() = default;

void SyncAck::insert(const NodeIDConcreteType<NodeIDTypes::ChannelNode_type>& id, const std::string& changeType,
                     std::int64_t syncTime)
{
    const NodeIDConcreteType<NodeIDTypes::ChannelNode_type> channelNode(id.getValue());
    const boost::shared_ptr<ServerModel::EntityHandle> handle(channelNode);
    JsonWriter entry;
    entry.write("handle", handle->getRawObjectCopy());
    entry.write("entityChangeType", changeType);
    entry.write("syncTime", static_cast<long long>(syncTime));
    const std::string text = entry.getString() + "\n";

    // The JSON text is finished before the lock is taken, so concurrent callers wait for one
    // another just during the write and the flush.
    std::lock_guard<std::mutex> lock(mutex_);
    Zyr::Assert(BOOST_CURRENT_FUNCTION, __FILE__, __LINE__, "static_cast<bool>(ackFile)", static_cast<bool>(ackFile_));
    Zyr::Assert(BOOST_CURRENT_FUNCTION, __FILE__, __LINE__, "ackFile != nullptr", ackFile_ != nullptr);
    if (ackFile_) {
        ackFile_->get() << text;
        ackFile_->flush();
    }
}

void SyncAck::insertAll(const std::vector<Entry>& entries)
{
    if (entries.empty()) {
        return;
    }
    std::string text;
    for (const Entry& one : entries) {
        const NodeIDConcreteType<NodeIDTypes::ChannelNode_type> channelNode(one.channelNodeId);
        const boost::shared_ptr<ServerModel::EntityHandle> handle(channelNode);
        JsonWriter entry;
        entry.write("handle", handle->getRawObjectCopy());
        entry.write("entityChangeType", one.changeType);
        entry.write("syncTime", static_cast<long long>(one.syncTime));
        text += entry.getString() + "\n";
    }
    // All lines go out in a single write under one lock, so an insert from another thread lands
    // before or after the group and not inside it.
    std::lock_guard<std::mutex> lock(mutex_);
    Zyr::Assert(BOOST_CURRENT_FUNCTION, __FILE__, __LINE__, "ackFile != nullptr", ackFile_ != nullptr);
    if (ackFile_) {
        ackFile_->get() << text;
        ackFile_->flush();
    }
}

void SyncAck::enqueue(bool fullAck)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Released here, so the file is closed before it is read.
    ackFile_.reset();
    // Stays null for a partial acknowledgement, whose batch then gets no additional fields.
    JsonWrapperPtr extra;
    if (fullAck) {
        extra = boost::make_shared<JsonWrapper>();
        extra->setString("acknowledgementType", "FULL");
    }
    queue_->processAndEnqueue(ackFilePath_, extra);
    if (fullAck) {
        // Only once the full batch is on disk: a stop in between leaves the
        // batches it replaces beside it, never no full batch at all.
        queue_->clearQueueExcept(ackFilePath_);
    }
    // Not reached when processAndEnqueue throws: the open file then stays on disk with its
    // entries. A failed removal is ignored because the batch has been queued by now.
    boost::system::error_code ignored;
    boost::filesystem::remove(ackFilePath_, ignored);
}
