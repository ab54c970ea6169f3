#pragma once
// FormsSource: the data store's node source of form submenus and form
// instances, and child lister of form libraries and submenus. Any thread may
// call it.

#include "Keldar/Data/NodeSource/ChildLister.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

class FormsSource : public NodeSource, public ChildLister, public Zyr::Component {
public:
    ~FormsSource() override = default;
};

using FormsSourcePtr = boost::shared_ptr<FormsSource>;
