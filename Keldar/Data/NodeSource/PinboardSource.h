#pragma once
// PinboardSource: the data store's node source of the pinboard root and its
// groups, and child lister of the root. Any thread may call it. The
// documents of a group are the hits of the group's search, listed by the
// search runner; this source holds no pinboard content.

#include "Keldar/Data/NodeSource/ChildLister.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

class PinboardSource : public NodeSource, public ChildLister, public Zyr::Component {
public:
    // The values are the ids of the group nodes.
    enum Group {
        All = 0,
        Today = 1,
        LastTwoDays = 2,
        LastWeek = 3,
        OneWeekAgo = 4,
        TwoWeeksAgo = 5,
        LastMonth = 6,
    };

    ~PinboardSource() override = default;

    NodePtr getNode(const NodeID& id) override = 0;
    NodeIDListPtr listChildrenFor(const NodeID& id) override = 0;
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID& id, Time::SteadyTimePoint since) override = 0;

    // PinboardRoot-0, process-wide.
    static const NodeIDPtr rootID;
    // Fired with the node's id whenever its pinning changed.
    static boost::signals2::signal<void(NodeIDPtr)> pinboardItemsChanged;
    // Fires pinboardItemsChanged on the calling thread, then raises
    // PinboardItemsChanged for the worker pool. Works without a data store.
    static void sendPinboardItemsChanged(NodeIDPtr id);
};

using PinboardSourcePtr = boost::shared_ptr<PinboardSource>;

// The pinning of the node changed.
class PinboardItemsChanged : public NodeEvents::NodeEvent {
public:
    using NodeEvents::NodeEvent::NodeEvent;
};
