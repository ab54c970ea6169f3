#include "Keldar/Data/NodeSource/SearchRunner.h"

#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Ostrum/Debug/Channel.h"

SearchRunner::SearchRunner(const boost::shared_ptr<DataStore>& dataStore) : HasDataStoreRef(dataStore)
{
    registerAsChildLister(NodeClasses::Search);
    registerAsChildLister(NodeClasses::SavedSearch);
    registerAsChildLister(NodeClasses::FavouritesRoot);
    registerAsChildLister(NodeClasses::PinboardGroup);
}

SearchRunner::~SearchRunner() = default;

NodeIDListPtr SearchRunner::listChildrenFor(const NodeID& id)
{
    const NodePtr node = id.getNode();
    if (!node) {
        return {};
    }
    const boost::shared_ptr<const Search> search = node->getSearch();
    if (!search) {
        ZYR_ERROR("SearchRunner", "{0} has SearchRunner as a child lister, but has no Search object set!", *node);
        return {};
    }
    const boost::shared_ptr<DataStore> dataStore = getDataStore();
    if (!dataStore) {
        return {};
    }
    return dataStore->getNodeIndex()->listResultsFor(*search);
}

Time::SteadyTimePoint SearchRunner::getChildListExpiryFor(const NodeID& /*id*/, Time::SteadyTimePoint since)
{
    return staleAtEveryLook(since);
}
