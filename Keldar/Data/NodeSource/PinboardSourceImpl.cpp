/*
 * Builds the pinboard root and its group nodes on request, keeping no content of its own.
 * listChildrenFor hands out one id per group, getNode turns such an id into a titled node, and
 * searchForGroup gives that node a query over the pinned time. The group value links all three: it
 * is the node id, the index of the title and the case of the query. Changes of pinning are
 * announced separately, through the static sendPinboardItemsChanged.
 */
#include "Keldar/Data/NodeSource/PinboardSourceImpl.h"

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Data/UserMetadata.h"
#include "Ostrum/Debug/Assert.h"
#include "Ostrum/EventBus.h"
#include "Tarsik/LuceneHelpers.h"

#include <boost/make_shared.hpp>

#include <array>
#include <string>

const NodeIDPtr PinboardSource::rootID = boost::make_shared<const NodeIDConcreteType<NodeIDTypes::PinboardRoot_type>>(0);

boost::signals2::signal<void(NodeIDPtr)> PinboardSource::pinboardItemsChanged;

namespace {

// Indexed by the Group value, so the order must follow the enum. A new group needs a title here, a
// case in queryForGroup and a place within the loop bounds of listChildrenFor.
const std::array<std::string, 7> groupNames{"All",        "Today",       "Last 2 Days", "Last Week",
                                            "1 Week Ago", "2 Weeks Ago", "Last Month"};

// The groups overlap: Today, LastTwoDays, LastWeek and LastMonth all run up to the upper search
// bound, so a node pinned a moment ago is a hit of each of them and of All. Only OneWeekAgo and
// TwoWeeksAgo end at an earlier time.
Lucene::QueryPtr queryForGroup(PinboardSourceImpl::Group group)
{
    const std::wstring& field = UserMetadata::FIELD_NAME_PINNED_TIME;
    switch (group) {
    case PinboardSource::All:
        // A lone star matches every term, so this finds each document that has a pinned time at
        // all.
        return Lucene::newWildcardQuery(Lucene::newTerm(field, L"*"));
    case PinboardSource::Today:
        return Lucene::queryForRange(field, Time::startOfTodayAsGMTMillis(), Time::upperSearchBound());
    case PinboardSource::LastTwoDays:
        return Lucene::queryForRange(field, Time::startOfDayAsGMTMillis(1), Time::upperSearchBound());
    case PinboardSource::LastWeek:
        return Lucene::queryForRange(field, Time::startOfOneWeekAgoAsGMTMillis(), Time::upperSearchBound());
    case PinboardSource::OneWeekAgo:
        return Lucene::queryForRange(field, Time::startOfTwoWeeksAgoAsGMTMillis(), Time::startOfOneWeekAgoAsGMTMillis());
    case PinboardSource::TwoWeeksAgo:
        return Lucene::queryForRange(field, Time::startOfThreeWeeksAgoAsGMTMillis(),
                                     Time::startOfTwoWeeksAgoAsGMTMillis());
    case PinboardSource::LastMonth:
        return Lucene::queryForRange(field, Time::startOfThirtyDaysAgoAsGMTMillis(), Time::upperSearchBound());
    }
    ZYR_ASSERT(false);
    return {};
}

} // namespace

void PinboardSource::sendPinboardItemsChanged(NodeIDPtr id)
{
    // Slots run before this returns, and an exception from one leaves the function before the
    // event below is raised.
    pinboardItemsChanged(id);
    EventBus::sharedInstance().raise(boost::make_shared<PinboardItemsChanged>(id), DispatchType::WorkerThread);
}

PinboardSourceImpl::PinboardSourceImpl() : listStamp_(Time::currentSteadyTime())
{
    registerAsNodeSource(NodeClasses::PinboardRoot);
    registerAsNodeSource(NodeClasses::PinboardGroup);
    registerAsChildLister(NodeClasses::PinboardRoot);
}

SearchPtr PinboardSourceImpl::searchForGroup(Group group)
{
    return boost::make_shared<Search>(Search::Programmatic(), queryForGroup(group), Search::PinnedTime,
                                      Search::Descending, Search::DEFAULT_MAX_RESULTS);
}

NodePtr PinboardSourceImpl::getNode(const NodeID& id)
{
    if (id == *rootID) {
        return boost::make_shared<Node>(id, "Pinboard");
    }
    if (id.getType() == NodeIDConcreteType<NodeIDTypes::PinboardGroup_type>::type()) {
        const NodeID::value_t value = id.getValue();
        // Must come before the index and the cast below. 6 gives "Last Month", while 7 and -1 give
        // null.
        if (value < 0 || value >= static_cast<NodeID::value_t>(groupNames.size())) {
            return {};
        }
        const NodePtr node = boost::make_shared<Node>(id, groupNames[static_cast<std::size_t>(value)]);
        // The time bounds are worked out now and fixed in the query, so a node held past midnight
        // keeps the window of the day it was made.
        node->setSearch(searchForGroup(static_cast<Group>(value)));
        return node;
    }
    return {};
}

NodeIDListPtr PinboardSourceImpl::listChildrenFor(const NodeID& id)
{
    if (!(id == *rootID)) {
        return {};
    }
    const NodeIDListPtr groups = boost::make_shared<NodeIDList>();
    // Relies on the enum values being consecutive from All to LastMonth: 0 to 6 gives seven ids.
    for (NodeID::value_t value = All; value <= LastMonth; ++value) {
        groups->push_back(boost::make_shared<const NodeIDConcreteType<NodeIDTypes::PinboardGroup_type>>(value));
    }
    return groups;
}

Time::SteadyTimePoint PinboardSourceImpl::getChildListExpiryFor(const NodeID& id, Time::SteadyTimePoint)
{
    return id == *rootID ? listStamp_ : Time::SteadyTimePoint();
}
