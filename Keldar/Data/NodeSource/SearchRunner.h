#pragma once
// SearchRunner: the data store's child lister of searches, saved searches,
// the favourites root and pinboard groups, whose children are the hits of a
// query on the node index. Any thread may call it.

#include "Keldar/Data/NodeSource/ChildLister.h"
#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

class SearchRunner : public ChildLister, public Zyr::Component {
public:
    ~SearchRunner() override = default;
};

using SearchRunnerPtr = boost::shared_ptr<SearchRunner>;
