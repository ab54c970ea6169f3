#pragma once
// The data store of the sync-run tests and of their crash child: the real
// node index and workspaces, doubles for what the runs do not reach, and
// the given download queue and history doubles; the upload queue double
// holds nothing.

#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Data/tests/DataStoreDoubles.h"
#include "Keldar/Data/tests/NodeComponentDoubles.h"
#include "Keldar/tests/TestApplication.h"

#include <boost/make_shared.hpp>

namespace VelmorTest {

inline DataStoreImpl::Makers syncRunMakers(const boost::shared_ptr<FakeDownloadQueue>& downloads,
                                           const boost::shared_ptr<FakeRecentGroupFactory>& history)
{
    DataStoreImpl::Makers makers = doubleMakers(boost::make_shared<DataStoreJournal>());
    const DataStoreImpl::Makers real = DataStoreImpl::defaultMakers();
    makers.nodeIndex = real.nodeIndex;
    makers.workspaceSource = real.workspaceSource;
    makers.downloadQueue = [downloads](const DataStorePtr&) { return downloads; };
    makers.recentGroupFactory = [history](const DataStorePtr&) { return history; };
    return makers;
}

} // namespace VelmorTest
