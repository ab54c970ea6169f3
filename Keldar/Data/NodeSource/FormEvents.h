#pragma once
// The events the forms source raises. They carry no object hash, so they
// reach the subscribers of their class only. Immutable once made; any
// thread may read them.

#include "Keldar/Data/NodeID.h"
#include "Ostrum/Event.h"

namespace FormEvents {

class FormEvent : public Event {
public:
    explicit FormEvent(NodeIDPtr formID);
    NodeIDPtr getFormID() const { return formID_; }

private:
    const NodeIDPtr formID_;
};

// A local copy of a form instance (the form id) left the lists because the
// synced copy (or, for an aborted upload, the copy itself) takes its place.
class FormLocalNodeReplacedEvent : public FormEvent {
public:
    FormLocalNodeReplacedEvent(NodeIDPtr formID, NodeIDPtr syncedID);
    NodeIDPtr getSyncedID() const { return syncedID_; }

private:
    const NodeIDPtr syncedID_;
};

} // namespace FormEvents
