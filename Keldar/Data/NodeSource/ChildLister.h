#pragma once
// ChildLister: a data-store component that lists the child identities of the
// nodes of the classes it serves and says when such a list has gone stale.
// The concrete lister fills its list of classes when it is made. Called from
// any thread, also re-entrantly.

#include "Keldar/Data/NodeClass.h"
#include "Ostrum/Time.h"

#include <vector>

class ChildLister {
public:
    ChildLister() = default;
    ChildLister(const ChildLister&) = delete;
    ChildLister& operator=(const ChildLister&) = delete;
    virtual ~ChildLister();
    // May return a null list or throw.
    virtual NodeIDListPtr listChildrenFor(const NodeID& id) = 0;
    // Given the point recorded when the node's list was last made, the
    // lister's current expiry point of that list; a later point means the
    // list must be made again.
    virtual Time::SteadyTimePoint getChildListExpiryFor(const NodeID& id, Time::SteadyTimePoint since) = 0;
    // Whether the lister is fetching that node's list now; false here.
    virtual bool isListing(NodeIDPtr id) const;
    // A copy of the served classes.
    virtual std::vector<NodeClass> getChildListerClasses();

    // The expiry point of a list that is stale at every look: the current
    // time, yet always a whole millisecond past `since`. Lists are compared
    // in whole milliseconds, so the bare time of a look in the millisecond
    // of the last one would find the list fresh, and a change announced
    // then (a browse's answer, a new draft) would never be listed.
    static Time::SteadyTimePoint staleAtEveryLook(Time::SteadyTimePoint since);

    // Appends a class, duplicates included. Call it from the constructor:
    // the factory reads the list only when the component is registered.
    void registerAsChildLister(const NodeClass& nodeClass);

protected:
    std::vector<NodeClass> childListerClasses;
};
