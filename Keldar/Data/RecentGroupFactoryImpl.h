#pragma once
// RecentGroupFactoryImpl: the "Recent" node of the main menu and everything
// below it for one data store. It records every view of a persisted document
// (reported through Node::nodeWasViewed) in a history of HistoryEntry,
// newest first, capped at 200 when an entry is added, and writes the whole
// history to "RecentGroups.txt" in the store's folder after each change
// while holding the history lock, so the file never goes back to an older
// list. The "New" and "Updated" groups list day searches of the node index;
// their badges show today's counts, recomputed when a sync ends.
//
// Any thread may call. The history has one recursive lock; count
// recomputations are serialised by countsMutex, taken before the counts'
// own lock and never together with the history lock. Handlers, the view
// slot and the badge getters hold the component weakly.

#include "Keldar/Data/HistoryEntry.h"
#include "Keldar/Data/NodeMap.h"
#include "Keldar/Data/RecentGroupFactory.h"
#include "Keldar/Data/Search.h"
#include "Keldar/Server/ServerRef.h"
#include "Ostrum/HasEventHandlers.h"
#include "Ostrum/ThreadSafe.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class Event;

class RecentGroupFactoryImpl : public RecentGroupFactory,
                               public boost::enable_shared_from_this<RecentGroupFactoryImpl>,
                               public HasDataStoreRef {
public:
    enum RecentGroup : std::int32_t {
        RecentlyViewed = 0,
        New = 1,
        Updated = 2,
    };
    enum RecentSearchType : std::int32_t {
        NewFiles = 0,
        UpdatedFiles = 1,
    };
    struct NewUpdatedCount {
        std::int32_t newCount = 0;
        std::int32_t updatedCount = 0;
    };
    using ThreadSafeHistoryBuffer = Zyr::ThreadSafe<HistoryBuffer>;

    // The five day titles, today first.
    static const std::vector<std::string>& sectionTitles();
    static constexpr std::int32_t RECENT_RESULTS_SET_SIZE = 200;
    static const std::map<std::int32_t, RecentSearchType>& groupToSearchTypeMap();
    // Shared by every instance; the component initialised last owns its badge.
    static const NodePtr& recentRoot();
    // The six day nodes of "Recently Viewed", today first.
    static const std::vector<NodePtr>& historyNodes();

    // Registers the node classes; touches no file.
    explicit RecentGroupFactoryImpl(const boost::shared_ptr<DataStore>& dataStore);
    ~RecentGroupFactoryImpl() override;

    // Connects to the view signal, builds the nodes, loads the history and
    // subscribes to the sync-status and data-store events.
    void init() override;
    // Unsubscribes; views are still recorded until destruction.
    void shutdown() override;

    NodePtr getNode(const NodeID& id) override;
    NodeIDListPtr listChildrenFor(const NodeID& id) override;
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID& id, Time::SteadyTimePoint since) override;

    void removeFromHistory(const NodeID& id) override;
    void updateRotation(const NodeIDPtr& id, double rotation) override;
    void updateScrollPos(const NodeIDPtr& id, double scrollPosition) override;
    void updateHQMode(const NodeIDPtr& id, bool hqMode) override;
    void updateNodeID(const NodeIDPtr& oldID, const NodeIDPtr& newID) override;
    double getRotation(const NodeIDPtr& id) override;
    double getScrollPos(const NodeIDPtr& id) override;
    bool getHQMode(const NodeIDPtr& id) override;
    HistoryBuffer getRawHistory() override;

    // Records a view of the identity (or of a notebook's source document).
    void nodeWasViewed(NodeIDPtr id);

    Search::QueryPtr getFilesForDayQuery(std::int32_t day, RecentSearchType type);
    NodeIDPtr getSearchFor(RecentSearchType type, const Search::QueryPtr& query, const std::string& title);
    NodeIDListPtr searchNodesFor(RecentSearchType type);
    // updatedCount in the high 32 bits, newCount in the low 32 bits.
    std::int64_t calculateNewUpdatedCountsForToday();
    void updateNewUpdatedCountsForToday();
    void onSyncStatusChanged(const boost::shared_ptr<Event>& event);

    NewUpdatedCount getCounts();

private:
    // The "Today" count searches, kept while the start of today is the same,
    // so that repeated counts do not register new searches each time.
    struct TodaySearches {
        std::int64_t startOfToday = 0;
        NodeIDPtr newSearch;
        NodeIDPtr updatedSearch;
    };

    void initRootChildren();
    void initBadgeCountCallbacks();
    void load();
    void save(ThreadSafeHistoryBuffer::Lock& lock);
    // The first non-empty entry of that identity, or null.
    static HistoryEntryPtr findEntry(const HistoryBuffer& buffer, const NodeIDPtr& id);
    template <class Change>
    void changeEntry(const NodeIDPtr& id, const Change& change);
    NodeIDListPtr historyChildren(std::int64_t value);
    std::int64_t countChildrenOf(const boost::shared_ptr<DataStore>& dataStore, const NodeIDPtr& searchId);

    const Time::SteadyTimePoint creationTime;
    const boost::filesystem::path persistPath;
    boost::signals2::scoped_connection viewedConnection;
    Zyr::NodeMap nodeMap;
    NodePtr newNode;
    NodePtr updatedNode;
    std::vector<NodePtr> rootChildren;
    ThreadSafeHistoryBuffer history;
    std::mutex countsMutex;
    Zyr::ThreadSafe<NewUpdatedCount> counts;
    std::mutex todaySearchesMutex;
    TodaySearches todaySearches;
    // One id per subscription: the bus keeps one callable per handler id.
    HasEventHandlers handlers;
};
