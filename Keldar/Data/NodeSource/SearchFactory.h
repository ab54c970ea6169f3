#pragma once
// SearchFactory: the data store's node source of searches and the
// favourites root. Any thread may call it.

#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

class SearchFactory : public NodeSource, public Zyr::Component {
public:
    ~SearchFactory() override = default;
};

using SearchFactoryPtr = boost::shared_ptr<SearchFactory>;
