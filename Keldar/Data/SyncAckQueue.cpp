/*
 * Fits the general text-file queue to acknowledgements: it supplies the request that sends them
 * and passes the queue's outcomes on to the sync controller. makeSyncAck opens a file for new
 * entries, and invalidateNodes takes that same route to queue a batch of its own.
 */
#include "Keldar/Data/SyncAckQueue.h"

#include "Keldar/Data/SyncController.h"
#include "Keldar/Server/RequestFactory.h"
#include "Keldar/Server/Server.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

namespace {

const char* const kSyncAckArrayKey = "nodeAcknowledgements";

} // namespace

SyncAckQueue::SyncAckQueue(const boost::shared_ptr<SyncController>& syncController,
                           const boost::shared_ptr<DataStore>& dataStore, const Zyr::filesystem::path& folder)
    : TextFileQueueManager(dataStore, folder, kSyncAckArrayKey), syncController_(syncController)
{
}

SyncAckQueue::~SyncAckQueue() = default;

RequestPtr SyncAckQueue::makeRequest()
{
    const boost::shared_ptr<Server> server = getServer();
    if (!server) {
        return RequestPtr();
    }
    // The request is given a shared pointer to this queue, so the queue has to be owned by one
    // before it is asked to send.
    return server->getRequestFactory()->makeRequest(boost::static_pointer_cast<SyncAckQueue>(shared_from_this()));
}

void SyncAckQueue::queueEmptied()
{
    if (const auto controller = syncController_.lock()) {
        controller->ackQueueEmptied();
    }
}

void SyncAckQueue::transientFailure()
{
    if (const auto controller = syncController_.lock()) {
        controller->ackQueueFailed();
    }
}

void SyncAckQueue::permanentFailure(const Zyr::filesystem::path& batch)
{
    // The batch is discarded before the controller hears of the failure, and also when no
    // controller is left to hear it.
    discardFailedBatch(batch);
    if (const auto controller = syncController_.lock()) {
        controller->ackQueueFailed();
    }
}

SyncAckPtr SyncAckQueue::makeSyncAck()
{
    return boost::make_shared<SyncAck>(boost::static_pointer_cast<SyncAckQueue>(shared_from_this()), getOpenPath());
}

void SyncAckQueue::invalidateNodes(const NodeIDListPtr& ids)
{
    if (!ids) {
        return;
    }
    const SyncAckPtr ack = makeSyncAck();
    for (const NodeIDPtr& id : *ids) {
        if (id) {
            ack->insert(NodeIDConcreteType<NodeIDTypes::ChannelNode_type>(id->getValue()), "update", 0);
        }
    }
    ack->enqueue(false);
}
