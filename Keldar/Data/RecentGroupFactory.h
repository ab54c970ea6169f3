#pragma once
// RecentGroupFactory: the recent-items history of a data store, one entry
// per recently viewed node with the view state the viewer restores.
// Abstract; RecentGroupFactoryImpl keeps the history under its own lock and
// saves it after each change, so any thread may call.

#include "Keldar/Data/NodeID.h"
#include "Keldar/Data/NodeSource/ChildLister.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

#include <deque>

class HistoryEntry;

// The view history, newest entry first.
using HistoryBuffer = std::deque<boost::shared_ptr<HistoryEntry>>;

class RecentGroupFactory : public NodeSource, public ChildLister, public Zyr::Component {
public:
    ~RecentGroupFactory() override;

    // Removes every entry whose identity equals the argument, keeping the
    // order of the others; writes nothing and raises no event.
    virtual void removeFromHistory(const NodeID& id) = 0;

    // Each setter changes the entry whose identity equals the argument; an
    // identity without an entry changes nothing.
    virtual void updateRotation(const NodeIDPtr& id, double rotation) = 0;
    virtual void updateScrollPos(const NodeIDPtr& id, double scrollPosition) = 0;
    virtual void updateHQMode(const NodeIDPtr& id, bool hqMode) = 0;
    // The entry of the old identity takes the new one, unless the new one
    // already has an entry.
    virtual void updateNodeID(const NodeIDPtr& oldID, const NodeIDPtr& newID) = 0;
    // 0 and false for an identity without an entry.
    virtual double getRotation(const NodeIDPtr& id) = 0;
    virtual double getScrollPos(const NodeIDPtr& id) = 0;
    virtual bool getHQMode(const NodeIDPtr& id) = 0;
    // A copy of the history taken under its lock.
    virtual HistoryBuffer getRawHistory() = 0;
};
