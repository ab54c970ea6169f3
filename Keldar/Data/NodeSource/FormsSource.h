#pragma once
// FormsSource: the data store's node source of form submenus and form
// instances, and child lister of form libraries and submenus. Any thread may
// call it.

#include "Keldar/Data/NodeSource/ChildLister.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Ostrum/Component.h"

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

class FormsSource : public NodeSource, public ChildLister, public Zyr::Component {
public:
    ~FormsSource() override = default;

    // The data file of a form instance made on the device: the instance
    // folder / the decimal id value. The library is not used.
    virtual boost::filesystem::path getPathForInstanceData(NodeIDPtr library, NodeIDPtr instance) = 0;
};

using FormsSourcePtr = boost::shared_ptr<FormsSource>;
