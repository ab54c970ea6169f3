#pragma once
// The data store of the sync-run tests and of their crash child: the real
// node index and workspaces, doubles for what the runs do not reach, and
// the given download queue and history doubles; no uploads.

#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Data/UploadQueue.h"
#include "Keldar/Data/tests/DataStoreDoubles.h"
#include "Keldar/Data/tests/NodeComponentDoubles.h"
#include "Keldar/tests/TestApplication.h"

#include <boost/make_shared.hpp>

namespace VelmorTest {

class NoUploads : public UploadQueue {
public:
    std::vector<boost::shared_ptr<UploadQueueItem>> getUploadItems() const override { return {}; }
};

inline DataStoreImpl::Makers syncRunMakers(const boost::shared_ptr<FakeDownloadQueue>& downloads,
                                           const boost::shared_ptr<FakeRecentGroupFactory>& history)
{
    DataStoreImpl::Makers makers = doubleMakers(boost::make_shared<DataStoreJournal>());
    const DataStoreImpl::Makers real = DataStoreImpl::defaultMakers();
    makers.nodeIndex = real.nodeIndex;
    makers.workspaceSource = real.workspaceSource;
    makers.downloadQueue = [downloads](const DataStorePtr&) { return downloads; };
    makers.uploadQueue = [](const DataStorePtr&) { return boost::make_shared<NoUploads>(); };
    makers.recentGroupFactory = [history](const DataStorePtr&) { return history; };
    return makers;
}

} // namespace VelmorTest
