#pragma once
// SearchesMenuSource: the data store's node source and child lister of the
// searches menu. Any thread may call it.

#include "Keldar/Data/NodeSource/ChildLister.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

class SearchesMenuSource : public NodeSource, public ChildLister, public Zyr::Component {
public:
    ~SearchesMenuSource() override = default;
};

using SearchesMenuSourcePtr = boost::shared_ptr<SearchesMenuSource>;
