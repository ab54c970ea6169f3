// Running a search through the data store's search factory: the hits are
// the channel children of the search's node.
#include "Keldar/Data/Search.h"

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeSource/SearchFactory.h"

#include <boost/make_shared.hpp>

NodeIDListPtr Search::perform(const boost::shared_ptr<Search>& search)
{
    const NodeIDListPtr hits = boost::make_shared<NodeIDList>();
    const boost::shared_ptr<DataStore> dataStore = getApp()->getDataStore();
    if (!dataStore) {
        return hits;
    }
    const NodeIDPtr id = boost::make_shared<const SearchFactory::SearchID>(
        dataStore->getSearchFactory()->getSearchID(search));
    if (const NodePtr node = NodeFactory::sharedInstance().getNode(id)) {
        for (const NodeIDPtr& child : node->getChannelChildren()) {
            hits->push_back(child->clone());
        }
    }
    return hits;
}
