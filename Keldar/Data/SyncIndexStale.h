#pragma once
// SyncIndexStale: finishes, without the server, what an interrupted run left
// in its folder. Leftover pages are applied again (their deletes take
// effect; their adds and updates cannot be fetched and are only logged), and
// every leftover node file and batch file is applied through the batches. Runs on the
// main worker queue; the node updates run on the index-update queue.

#include "Keldar/Data/SyncIndexImpl.h"

#include <boost/enable_shared_from_this.hpp>

class SyncIndexStale : public SyncIndexImpl, public boost::enable_shared_from_this<SyncIndexStale> {
public:
    SyncIndexStale(const Zyr::filesystem::path& syncDirectory, const boost::shared_ptr<SyncController>& controller,
                   const boost::shared_ptr<DataStore>& dataStore);
    ~SyncIndexStale() override;

    void start() override;
    void syncList_add(const ChannelNodeID& id) override;
    void syncList_update(const ChannelNodeID& id) override;
    SyncIndexImplPtr getHandle() override;

private:
    void doPendingLists();
    void doPendingAdds();
    void doPendingUpdates();
    void doPendingBatches();
    void doPendingNodes(const std::string& changeType);
};
