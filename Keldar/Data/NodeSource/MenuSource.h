#pragma once
// MenuSource: the data store's node source of the main menu and the
// library root, and child lister of the main menu. Any thread may call it.

#include "Keldar/Data/NodeSource/ChildLister.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

class MenuSource : public NodeSource, public ChildLister, public Zyr::Component {
public:
    ~MenuSource() override = default;
};

using MenuSourcePtr = boost::shared_ptr<MenuSource>;
