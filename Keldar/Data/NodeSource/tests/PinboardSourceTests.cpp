/*
 * Tests the pinboard source: its fixed list of groups, the nodes made for them, the search in each
 * group node and the notice sent when an item changes. The first tests call the source directly.
 * The index fixture installs it as the data store's pinboard source, writes pinned nodes to an
 * index and runs the group searches through a SearchRunner. Where day windows are compared, a
 * FixedZone is held so that the day borders can be worked out with plain arithmetic.
 */
#include "Keldar/Data/NodeSource/tests/NodeIndexTestStore.h"

#include "Keldar/Data/Metadata.h"
#include "Keldar/Data/NodeSource/PinboardSourceImpl.h"
#include "Keldar/Data/NodeSource/SearchRunner.h"
#include "Keldar/Data/UserMetadata.h"
#include "Keldar/Data/tests/NodeIDLists.h"
#include "Ostrum/EventBus.h"
#include "Tarsik/LuceneHelpers.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <lucene++/LuceneHeaders.h>

#include <mutex>
#include <thread>

namespace {

using VelmorTest::ChannelNodeSpec;
using VelmorTest::idTexts;

// A day in milliseconds. Adding multiples of it to one midnight gives another midnight only while
// the zone has no clock changes, which FixedZone sees to.
constexpr int64_t kDay = 86400000;

// A zone with an offset of its own and no daylight saving, so local and GMT
// midnights differ and every day is 24 hours long.
class FixedZone {
public:
    FixedZone()
    {
        // The value is copied into a string because the pointer from getenv may no longer be valid
        // once the variable is changed.
        if (const char* zone = std::getenv("TZ")) {
            previous_ = zone;
        }
        ::setenv("TZ", "Asia/Kolkata", 1);
        ::tzset();
    }
    ~FixedZone()
    {
        // An unset TZ is not the same as a blank one, so without a previous value the variable is
        // removed instead of being set to an empty text.
        if (previous_) {
            ::setenv("TZ", previous_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> previous_;
};

// Does not check the range: the tests also use it to make ids such as 7 and -1, for which no group
// exists.
NodeIDPtr groupID(int64_t value)
{
    return NodeID::make(NodeClasses::PinboardGroup, value);
}

TEST(PinboardSourceTest, TheRootListsTheSevenGroupsWithAFixedStamp)
{
    PinboardSourceImpl source;
    std::vector<std::string> sources;
    for (const NodeClass& nodeClass : source.getNodeSourceClasses()) {
        sources.push_back(nodeClass.getModelName());
    }
    EXPECT_EQ(sources, (std::vector<std::string>{NodeClasses::PinboardRoot.getModelName(),
                                                 NodeClasses::PinboardGroup.getModelName()}));
    ASSERT_EQ(source.getChildListerClasses().size(), 1u);
    EXPECT_EQ(source.getChildListerClasses()[0].getModelName(), NodeClasses::PinboardRoot.getModelName());

    EXPECT_EQ(idTexts(source.listChildrenFor(*PinboardSource::rootID)),
              "PinboardGroup-0 PinboardGroup-1 PinboardGroup-2 PinboardGroup-3 PinboardGroup-4 PinboardGroup-5 "
              "PinboardGroup-6");
    // Groups have no child list here. For a group, or for a root id with another value, the answer
    // is null and not an empty list.
    EXPECT_FALSE(source.listChildrenFor(*groupID(3)));
    EXPECT_FALSE(source.listChildrenFor(*NodeID::make(NodeClasses::PinboardRoot, 1)));

    const Time::SteadyTimePoint stamp = source.getChildListExpiryFor(*PinboardSource::rootID, {});
    EXPECT_NE(stamp, Time::SteadyTimePoint());
    // The time passed in makes no difference: a default time point and the current time give the
    // same stamp. A group gets the default time point.
    EXPECT_EQ(source.getChildListExpiryFor(*PinboardSource::rootID, Time::currentSteadyTime()), stamp);
    EXPECT_EQ(source.getChildListExpiryFor(*groupID(2), Time::currentSteadyTime()), Time::SteadyTimePoint());
}

TEST(PinboardSourceTest, EveryGetNodeMakesANewNode)
{
    PinboardSourceImpl source;
    const NodePtr first = source.getNode(*NodeID::make(NodeClasses::PinboardRoot, 0));
    const NodePtr second = source.getNode(*PinboardSource::rootID);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->getTitle(), "Pinboard");
    EXPECT_EQ(second->getTitle(), "Pinboard");
    EXPECT_FALSE(first->getSearch());

    const std::vector<std::string> titles{"All",        "Today",       "Last 2 Days", "Last Week",
                                          "1 Week Ago", "2 Weeks Ago", "Last Month"};
    for (int64_t value = 0; value < 7; ++value) {
        const NodePtr group = source.getNode(*groupID(value));
        ASSERT_TRUE(group);
        EXPECT_EQ(group->getTitle(), titles[static_cast<std::size_t>(value)]);
        ASSERT_TRUE(group->getSearch());
        // A second node for the same group also comes with a Search object of its own.
        EXPECT_NE(source.getNode(*groupID(value))->getSearch(), group->getSearch());
    }
    // The values 7 and -1 lie just outside the valid range of 0 to 6.
    EXPECT_FALSE(source.getNode(*groupID(7)));
    EXPECT_FALSE(source.getNode(*groupID(-1)));
    EXPECT_FALSE(source.getNode(*NodeID::make(NodeClasses::PinboardRoot, 2)));
    EXPECT_FALSE(source.getNode(*NodeID::make(NodeClasses::MenuRoot, 0)));
}

TEST(PinboardSourceTest, AGroupSearchesItsWindowNewestFirst)
{
    // The zone is set before the group is made, so the bounds in its search and those expected
    // below rest on the same day borders.
    FixedZone zone;
    PinboardSourceImpl source;
    const NodePtr group = source.getNode(*groupID(5));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->getTitle(), "2 Weeks Ago");
    const boost::shared_ptr<const Search> search = group->getSearch();
    ASSERT_TRUE(search);
    EXPECT_EQ(search->getSortOrder(), Search::PinnedTime);
    EXPECT_EQ(search->getSortDirection(), Search::Descending);
    EXPECT_EQ(search->getMaxResults(), 10000);
    EXPECT_FALSE(search->getName());

    const auto range = boost::dynamic_pointer_cast<Lucene::NumericRangeQuery>(search->getQueryPtr());
    ASSERT_TRUE(range);
    EXPECT_EQ(range->getField(), UserMetadata::FIELD_NAME_PINNED_TIME);
    // [today - 20 days, today - 13 days): both ends stored inclusive. (The
    // library's getMax answers the lower end, so read the query's text.)
    const int64_t today = Time::startOfTodayAsGMTMillis();
    // Taking one millisecond off the excluded upper end makes it inclusive, so the window is
    // exactly seven days long, from 20 days back up to just before the midnight 13 days back.
    EXPECT_EQ(search->queryToString(), Lucene::toUTF8(UserMetadata::FIELD_NAME_PINNED_TIME) + ":["
                                           + std::to_string(today - 20 * kDay) + " TO "
                                           + std::to_string(today - 13 * kDay - 1) + "]");
    EXPECT_TRUE(range->includesMin());

    // The first group has no window: a wildcard on the same field finds whatever has a pinned time
    // at all.
    const auto all = boost::dynamic_pointer_cast<Lucene::WildcardQuery>(source.getNode(*groupID(0))->getSearch()->getQueryPtr());
    ASSERT_TRUE(all);
    EXPECT_EQ(all->getTerm()->field(), UserMetadata::FIELD_NAME_PINNED_TIME);
    EXPECT_EQ(all->getTerm()->text(), L"*");
}

TEST(PinboardSourceTest, AnUnknownGroupFailsItsAssertionAndThenTheNullCheck)
{
    // The capture must exist before the call to see the assertion's log entry. The failed
    // assertion does not end the call; the null check after it is what throws.
    VelmorTest::CoreLogCapture capture;
    EXPECT_THROW(PinboardSourceImpl::searchForGroup(static_cast<PinboardSource::Group>(9)),
                 Zyr::NullPointerException);
    EXPECT_FALSE(capture.onChannel("ASSERT_FAILED").empty());
}

TEST(PinboardSourceTest, SendingAChangeRunsTheSlotsAtOnceAndTheSubscribersLater)
{
    const NodeIDPtr node = NodeID::makeChannelNodeID(4711);
    std::vector<std::string> slotCalls;
    const boost::signals2::scoped_connection connection
        = PinboardSource::pinboardItemsChanged.connect([&slotCalls](NodeIDPtr id) { slotCalls.push_back(id->toString()); });

    // The handler runs on another thread, so the mutex guards both the events and the thread id.
    std::mutex mutex;
    std::vector<std::string> events;
    std::thread::id eventThread;
    const HandlerId handlerId = 40120;
    EventBus::sharedInstance().subscribe(
        [&](const EventPtr& event) {
            const auto changed = boost::dynamic_pointer_cast<PinboardItemsChanged>(event);
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back(changed ? changed->getID()->toString() : "other");
            eventThread = std::this_thread::get_id();
        },
        handlerId, typeid(PinboardItemsChanged), *node);

    PinboardSource::sendPinboardItemsChanged(node);
    // No wait is needed here, as the slots have run by the time the send returns.
    EXPECT_EQ(slotCalls, std::vector<std::string>{"ChannelNode-4711"});
    ASSERT_TRUE(VelmorTest::waitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return !events.empty();
    }, std::chrono::minutes(1)));
    // The handler refers to local variables, so it is removed before they go out of scope.
    EventBus::sharedInstance().unsubscribe(handlerId);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(events, std::vector<std::string>{"ChannelNode-4711"});
    EXPECT_NE(eventThread, std::this_thread::get_id());
}

// The groups' searches run by the search runner over the real index.
class PinboardIndexTest : public VelmorTest::NodeIndexStoreTest {
protected:
    void SetUp() override
    {
        NodeIndexStoreTest::SetUp();
        // Starts from the current makers and swaps just the pinboard one, before the test calls
        // open().
        DataStoreImpl::Makers makers = DataStoreImpl::getMakers();
        makers.pinboardSource = [] { return boost::make_shared<PinboardSourceImpl>(); };
        DataStoreImpl::setMakers(makers);
    }

    void pin(int64_t id, int64_t pinnedMillis)
    {
        ChannelNodeSpec spec;
        spec.id = id;
        spec.parent = 1;
        spec.name = "Pinned " + std::to_string(id);
        spec.path = "/Root/" + spec.name;
        const NodePtr node = makeNode(spec);
        index()->writeNode(node, NodeIndex::NoMetadataMerge(), true);
        // The node goes into the index without a pinned time; the time is then set on a copy of
        // its metadata and handed over through setMetadata.
        Metadata marks(node->getMetadata());
        marks.getUserMetadata().setPinnedTime(std::chrono::milliseconds(pinnedMillis));
        node->setMetadata(marks, true);
    }

    // Runs the searches of all seven groups and returns the numbers of those that hit the node, in
    // ascending order. A null result is reported as a failure but does not stop the loop, so the
    // remaining groups are still tried.
    std::vector<int64_t> groupsHolding(SearchRunner& runner, const std::string& node)
    {
        std::vector<int64_t> groups;
        for (int64_t value = 0; value < 7; ++value) {
            const NodeIDListPtr hits = runner.listChildrenFor(*groupID(value));
            EXPECT_TRUE(hits) << value;
            if (hits && textsOf(hits).count(node)) {
                groups.push_back(value);
            }
        }
        return groups;
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the whole test runs in
    // one zone.
    FixedZone zone_;
};

TEST_F(PinboardIndexTest, APinnedDocumentIsInTheGroupsOfItsDay)
{
    open();
    constexpr int64_t kHour = 3600000;
    // The extra hour keeps the time clear of midnight. Three days back is within "Last Week",
    // group 3; 16 days back lies between 20 and 13 days back, so it belongs to "2 Weeks Ago",
    // group 5. Both are also in "All" and "Last Month".
    pin(61, Time::startOfDayAsGMTMillis(3) + kHour);
    pin(62, Time::startOfDayAsGMTMillis(16) + kHour);
    // The clock counts microseconds, so dividing by 1000 gives milliseconds, and 60000 of these
    // are the minute taken off.
    pin(63, Time::currentUTCTime().time_since_epoch().count() / 1000 - 60000);
    SearchRunner runner(store);
    EXPECT_EQ(groupsHolding(runner, "ChannelNode-61"), (std::vector<int64_t>{0, 3, 6}));
    EXPECT_EQ(groupsHolding(runner, "ChannelNode-62"), (std::vector<int64_t>{0, 5, 6}));
    // Pinned a minute ago, unless the day began less than a minute ago.
    if (Time::currentUTCTime().time_since_epoch().count() / 1000 - 60000 >= Time::startOfTodayAsGMTMillis()) {
        // Today also counts in the longer windows that reach up to now, but not in groups 4 and 5,
        // which cover earlier weeks.
        EXPECT_EQ(groupsHolding(runner, "ChannelNode-63"), (std::vector<int64_t>{0, 1, 2, 3, 6}));
    }
    // Newest first.
    EXPECT_EQ(idTexts(runner.listChildrenFor(*groupID(0))), "ChannelNode-63 ChannelNode-61 ChannelNode-62");
}

} // namespace
