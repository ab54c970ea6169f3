#pragma once
// HistoryEntry: one visit of the user to a node: which node, when, where the
// device was, and the view state of the document then (rotation, scroll
// position, high-quality view). Kept by the recent-items source in its
// lock-guarded list; an entry has no lock of its own, so one thread at a
// time may change it. The archive form is in HistoryEntrySerialization.h.

#include "Keldar/Data/NodeID.h"
#include "Ostrum/Time.h"

#include <boost/shared_ptr.hpp>

class HistoryEntry {
public:
    // Only for reading from an archive, which supplies the node and time.
    HistoryEntry() = default;
    HistoryEntry(NodeIDPtr nodeID, Time::UTCTimePoint lastAccessedTime, double latitude, double longitude);
    virtual ~HistoryEntry() = default;

    NodeIDPtr getNodeID() const { return nodeID_; }
    void setNodeID(NodeIDPtr nodeID) { nodeID_ = std::move(nodeID); }
    Time::UTCTimePoint getLastAccessedTime() const { return lastAccessedTime_; }
    double getLatitude() const { return latitude_; }
    double getLongitude() const { return longitude_; }
    double getRotation() const { return rotation_; }
    void setRotation(double rotation) { rotation_ = rotation; }
    double getScrollPos() const { return scrollPos_; }
    void setScrollPos(double scrollPos) { scrollPos_ = scrollPos; }
    bool getWasViewingHQ() const { return wasViewingHQ_; }
    void setWasViewingHQ(bool wasViewingHQ) { wasViewingHQ_ = wasViewingHQ; }

    // Entries of the same node are equal, whatever their time, place and
    // view state. An entry without a node id throws
    // Zyr::NullPointerException.
    bool operator==(const HistoryEntry& other) const;
    // False for an empty pointer.
    bool equals(boost::shared_ptr<HistoryEntry> other) const;
    // Copies the view state only; an empty target is left alone.
    void copyStateFieldsTo(boost::shared_ptr<HistoryEntry> target) const;

    // Class version 3; text archives only.
    template <class Archive>
    void serialize(Archive& archive, const unsigned int version);

private:
    NodeIDPtr nodeID_;
    Time::UTCTimePoint lastAccessedTime_{};
    double latitude_ = 0;
    double longitude_ = 0;
    double rotation_ = 0;
    double scrollPos_ = 0;
    bool wasViewingHQ_ = false;
};

typedef boost::shared_ptr<HistoryEntry> HistoryEntryPtr;
