#pragma once
// SyncLibraries: the data store's synchronised libraries, node source of
// libraries and form libraries and child lister of the library root and of
// libraries. Any thread may call it.

#include "Keldar/Data/NodeSource/ChildLister.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

class SyncLibraries : public NodeSource, public ChildLister, public Zyr::Component {
public:
    ~SyncLibraries() override = default;
    // Marks the library root's child list as changed now and announces it,
    // so the libraries are listed again.
    virtual void invalidateLibraryRoot() = 0;
    // Announces that every synchronised library listing the node among its
    // children has changed.
    virtual void checkForInvalidatedLibraries(NodeIDPtr id) = 0;
};

using SyncLibrariesPtr = boost::shared_ptr<SyncLibraries>;
