#pragma once
// MenuSourceImpl: serves the menu root ("VelmorDocs") and the libraries
// root ("Libraries"), each one node for the life of the source, and lists
// the six entry roots below any menu root. The list never changes, so its
// stamp is the construction time. Immutable after construction.

#include "Keldar/Data/NodeSource/MenuSource.h"

class MenuSourceImpl : public MenuSource {
public:
    MenuSourceImpl();

    NodePtr getNode(const NodeID& id) override;
    // Null, with an ERROR, for an id that is not a menu root.
    NodeIDListPtr listChildrenFor(const NodeID& id) override;
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID& id, Time::SteadyTimePoint since) override;

private:
    const NodePtr menuRoot_;
    const NodePtr libraryRoot_;
    const Time::SteadyTimePoint listStamp_;
};
