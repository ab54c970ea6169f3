#pragma once
// ExpiryChildrenListPair: a child list kept by a source that stores its own
// lists, with the stamp of its last change. The list object is shared, not
// copied: getChildren hands out the very list that was stored.
//
// Archived (class version 0) as the list alone, so a pair read back carries
// the time of loading as its stamp. A plain value without a lock; its owner
// guards it.

#include "Keldar/Data/NodeID.h"
#include "Ostrum/Time.h"

class ExpiryChildrenListPair {
public:
    // No list, stamped now.
    ExpiryChildrenListPair();
    ExpiryChildrenListPair(NodeIDListPtr children, Time::SteadyTimePoint expiryTime);

    NodeIDListPtr getChildren() const { return children_; }
    Time::SteadyTimePoint getExpiryTime() const { return expiryTime_; }
    void setExpiryTime(Time::SteadyTimePoint expiryTime) { expiryTime_ = expiryTime; }

    // Defined for the text archives only.
    template <class Archive>
    void serialize(Archive& archive, const unsigned int version);

private:
    NodeIDListPtr children_;
    Time::SteadyTimePoint expiryTime_;
};
