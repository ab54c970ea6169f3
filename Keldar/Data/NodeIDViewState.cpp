// The view notification and view-state operations of NodeID: they forward
// to the node model's signal and to the current data store's browse source
// and recent-items history.
#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeID.h"
#include "Keldar/Data/NodeSource/BrowseSource.h"
#include "Keldar/Data/RecentGroupFactory.h"
#include "Keldar/Server/Server.h"
#include "Ostrum/Debug/Channel.h"

// Hands over a clone, not this object, so the notification has an identity of its own whatever
// happens to the one it was called on.
void NodeID::wasViewed(NodeViewedAction action, const std::string& text) const
{
    Node::nodeWasViewed(clone(), action, text);
}

void NodeID::clearBrowseCache() const
{
    // With no data store there is no browse cache to clear, so the call quietly does nothing.
    if (const boost::shared_ptr<DataStore> dataStore = getApp()->getDataStore()) {
        dataStore->getBrowseSource()->clearCacheFor(*this);
    }
}

// Records the scroll position and the HQ mode as two separate updates of the recent-items history;
// getPreviousScroll and getWasHQMode read them back. Without a data store both are dropped after
// an error is logged.
void NodeID::wasClosed(double scrollPosition, bool hqMode) const
{
    const boost::shared_ptr<DataStore> dataStore = getApp()->getDataStore();
    if (!dataStore) {
        ZYR_ERROR("NodeID", "DataStore not available");
        return;
    }
    const boost::shared_ptr<RecentGroupFactory> history = dataStore->getRecentGroupFactory();
    history->updateScrollPos(clone(), scrollPosition);
    history->updateHQMode(clone(), hqMode);
}

// The result 0 also stands for a missing data store, so callers cannot tell that case from a
// stored position of 0.
double NodeID::getPreviousScroll() const
{
    const boost::shared_ptr<DataStore> dataStore = getApp()->getDataStore();
    if (!dataStore) {
        ZYR_ERROR("NodeID", "DataStore not available");
        return 0;
    }
    return dataStore->getRecentGroupFactory()->getScrollPos(getHandle());
}

// Reaches the data store through the server. No server quietly gives false, while a server without
// a data store also logs an error.
bool NodeID::getWasHQMode() const
{
    const boost::shared_ptr<Server> server = getApp()->getServer();
    if (!server) {
        return false;
    }
    const boost::shared_ptr<DataStore> dataStore = server->getDataStore();
    if (!dataStore) {
        ZYR_ERROR("NodeID", "DataStore not available from Server {0}", fmt::ptr(server.get()));
        return false;
    }
    return dataStore->getRecentGroupFactory()->getHQMode(getHandle());
}
