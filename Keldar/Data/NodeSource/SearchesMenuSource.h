#pragma once
// SearchesMenuSource: the data store's node source and child lister of the
// searches menu, the "Saved Searches" entry of the main menu, whose children
// are the saved searches the user put into the menu, in that order. Any
// thread may call it.

#include "Keldar/Data/NodeSource/ChildLister.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Keldar/Data/Search.h"
#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

class SearchesMenuSource : public NodeSource, public ChildLister, public Zyr::Component {
public:
    ~SearchesMenuSource() override = default;

    NodePtr getNode(const NodeID& id) override = 0;
    NodeIDListPtr listChildrenFor(const NodeID& id) override = 0;
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID& id, Time::SteadyTimePoint since) override = 0;
    // Saves the search and appends it to the menu (also when listed
    // already); the identity it is listed under, or empty without a store.
    virtual NodeIDPtr add(const SearchPtr& search) = 0;
    // Takes the first entry of the node's identity out of the menu.
    virtual void remove(NodePtr node) = 0;

    // The one root identity of every data store, made once.
    static const NodeIDPtr& getSearchesMenuRootID();
};

using SearchesMenuSourcePtr = boost::shared_ptr<SearchesMenuSource>;
