#pragma once
// PinboardSource: the data store's node source of the pinboard root and its
// groups, and child lister of the root. Any thread may call it.

#include "Keldar/Data/NodeSource/ChildLister.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

class PinboardSource : public NodeSource, public ChildLister, public Zyr::Component {
public:
    ~PinboardSource() override = default;
};

using PinboardSourcePtr = boost::shared_ptr<PinboardSource>;
