#pragma once
// SearchRunner: the data store's child lister of searches, saved searches,
// the favourites root and pinboard groups. Each such node carries a Search;
// its children are that search's hits in the node index, run again at every
// look (the list's stamp is always now). Any thread may call it.

#include "Keldar/Data/NodeSource/ChildLister.h"
#include "Keldar/Server/ServerRef.h"
#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

class SearchRunner : public ChildLister, public Zyr::Component, public HasDataStoreRef {
public:
    explicit SearchRunner(const boost::shared_ptr<DataStore>& dataStore);
    ~SearchRunner() override;

    // The hits of the node's search; null for a missing node, a node
    // without a search (logged) or a data store that is gone.
    NodeIDListPtr listChildrenFor(const NodeID& id) override;
    // The current time, whatever the arguments.
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID& id, Time::SteadyTimePoint since) override;
};

using SearchRunnerPtr = boost::shared_ptr<SearchRunner>;
