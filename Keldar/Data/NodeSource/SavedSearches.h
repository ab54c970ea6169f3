#pragma once
// SavedSearches: the data store's node source of the user's saved
// searches. It is a child lister too, though it declares no class. Any
// thread may call it.

#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Data/NodeSource/ChildLister.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Keldar/Data/Search.h"
#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

#include <string>

class SavedSearches : public NodeSource, public ChildLister, public Zyr::Component {
public:
    using SavedSearchID = NodeIDConcreteType<NodeIDTypes::SavedSearch_type>;

    ~SavedSearches() override = default;

    NodePtr getNode(const NodeID& id) override = 0;
    NodeIDListPtr listChildrenFor(const NodeID& id) override = 0;
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID& id, Time::SteadyTimePoint since) override = 0;
    // The identity of the search object, saved now when it was not.
    virtual SavedSearchID add(const SearchPtr& search) = 0;
    virtual void remove(const SearchPtr& search) = 0;
    // Renames the node, and its saved search when it is one.
    virtual void rename(const NodePtr& node, const std::string& name) = 0;
    // Null for an id not saved.
    virtual SearchPtr getSearch(const SavedSearchID& id) const = 0;
};

using SavedSearchesPtr = boost::shared_ptr<SavedSearches>;
