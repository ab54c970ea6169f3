// The default behaviour of the three node-factory component interfaces.
#include "Keldar/Data/NodeSource/ChildListFilter.h"
#include "Keldar/Data/NodeSource/ChildLister.h"
#include "Keldar/Data/NodeSource/NodeSource.h"

NodeSource::~NodeSource() = default;

void NodeSource::refreshNode(const NodeID& /*id*/) {}

std::vector<NodeClass> NodeSource::getNodeSourceClasses()
{
    return nodeSourceClasses;
}

ChildLister::~ChildLister() = default;

bool ChildLister::isListing(NodeIDPtr /*id*/) const
{
    return false;
}

// Answers a time at least one whole millisecond later than `since`, even when the clock has not
// moved on. With `since` at 5000 ms and the clock still at 5000, `after` is 5001 and the answer is
// the time point of 5001; with the clock at 7000 the answer is the current time itself.
Time::SteadyTimePoint ChildLister::staleAtEveryLook(Time::SteadyTimePoint since)
{
    const std::int64_t after = Time::toInt64Millis(since) + 1;
    const Time::SteadyTimePoint now = Time::currentSteadyTime();
    return Time::toInt64Millis(now) >= after ? now : Time::toSteadyTimePointFromMillis(after);
}

std::vector<NodeClass> ChildLister::getChildListerClasses()
{
    return childListerClasses;
}

ChildListFilter::~ChildListFilter() = default;

std::vector<NodeClass> ChildListFilter::getChildListFilterClasses()
{
    return childListFilterClasses;
}

void NodeSource::registerAsNodeSource(const NodeClass& nodeClass)
{
    nodeSourceClasses.push_back(nodeClass);
}

void ChildLister::registerAsChildLister(const NodeClass& nodeClass)
{
    // Appended without a lock, so registration belongs in the constructor, before another thread
    // can copy the list.
    childListerClasses.push_back(nodeClass);
}

void ChildListFilter::registerAsChildListFilter(const NodeClass& nodeClass)
{
    childListFilterClasses.push_back(nodeClass);
}
