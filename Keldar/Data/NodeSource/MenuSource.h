#pragma once
// MenuSource: the data store's node source of the main menu and the
// library root, and child lister of the main menu. Any thread may call it.
// The well-known roots of the menu are ids of value 0 of their node types;
// the sources of the other entries make equal ids of their own.

#include "Keldar/Data/NodeSource/ChildLister.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

class MenuSource : public NodeSource, public ChildLister, public Zyr::Component {
public:
    ~MenuSource() override = default;

    NodePtr getNode(const NodeID& id) override = 0;
    NodeIDListPtr listChildrenFor(const NodeID& id) override = 0;
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID& id, Time::SteadyTimePoint since) override = 0;

    // The root the user interface shows: the libraries root in the forms
    // edition, the menu root otherwise.
    static NodeIDPtr getMenuRootID();
    static NodeIDPtr getFavouritesRootID();
    static NodeIDPtr getLibraryRootID();
};

using MenuSourcePtr = boost::shared_ptr<MenuSource>;
