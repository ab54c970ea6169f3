#pragma once
// PinboardSourceImpl: the pinboard root ("Pinboard") and its seven group
// nodes, each carrying the search of its pinned-time window. Every getNode
// makes a new node, so a group's window follows the current day. Immutable
// after construction.

#include "Keldar/Data/NodeSource/PinboardSource.h"
#include "Keldar/Data/Search.h"

class PinboardSourceImpl : public PinboardSource {
public:
    PinboardSourceImpl();

    // Null for a group id outside the seven groups.
    NodePtr getNode(const NodeID& id) override;
    // The seven groups below the root; null for anything else.
    NodeIDListPtr listChildrenFor(const NodeID& id) override;
    // The construction time for the root, the zero time point otherwise.
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID& id, Time::SteadyTimePoint since) override;

    // The group's window as of now, most recently pinned first, at most
    // Search::DEFAULT_MAX_RESULTS hits. A value outside the groups fails an
    // assertion and then Zyr::NullPointerException.
    static SearchPtr searchForGroup(Group group);

private:
    const Time::SteadyTimePoint listStamp_;
};
