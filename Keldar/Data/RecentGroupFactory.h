#pragma once
// RecentGroupFactory: the recent-items history of a data store, one entry
// per recently viewed node with the view state the viewer restores.
// Abstract; RecentGroupFactoryImpl keeps the history under its own lock and
// saves it after each change, so any thread may call. This is the part the
// node identities reach so far.

#include "Keldar/Data/NodeID.h"
#include "Keldar/Data/NodeSource/ChildLister.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Ostrum/Component.h"

class RecentGroupFactory : public NodeSource, public ChildLister, public Zyr::Component {
public:
    ~RecentGroupFactory() override;

    // Removes every entry whose identity equals the argument, keeping the
    // order of the others; writes nothing and raises no event.
    virtual void removeFromHistory(const NodeID& id) = 0;

    // Each setter changes the entry whose identity equals the argument; an
    // identity without an entry changes nothing.
    virtual void updateScrollPos(const NodeIDPtr& id, double scrollPosition) = 0;
    virtual void updateHQMode(const NodeIDPtr& id, bool hqMode) = 0;
    // 0 and false for an identity without an entry.
    virtual double getScrollPos(const NodeIDPtr& id) = 0;
    virtual bool getHQMode(const NodeIDPtr& id) = 0;
};
