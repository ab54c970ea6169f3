#pragma once
// SavedSearches: the data store's node source of the user's saved
// searches. It is a child lister too, though it declares no class. Any
// thread may call it.

#include "Keldar/Data/NodeSource/ChildLister.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

class SavedSearches : public NodeSource, public ChildLister, public Zyr::Component {
public:
    ~SavedSearches() override = default;
};

using SavedSearchesPtr = boost::shared_ptr<SavedSearches>;
