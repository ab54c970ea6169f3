#pragma once
// SavedSearchesImpl: the saved searches of one data store, kept in memory
// and in the text archive "Saved Searches.txt" of the store's folder (key
// type NodeState), which every change rewrites whole. Ids only grow; the
// next id is stored with the searches, so a removed search's id is never
// given again.
//
// One mutex is held across every operation, its save included, so
// overlapping calls neither lose a change nor write an older list over a
// newer one.

#include "Keldar/Data/NodeSource/SavedSearches.h"
#include "Keldar/Server/ServerRef.h"

#include <boost/bimap/bimap.hpp>
#include <boost/bimap/set_of.hpp>
#include <boost/bimap/unordered_set_of.hpp>
#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <mutex>

class SavedSearchesImpl : public SavedSearches, public HasDataStoreRef {
public:
    // Registers for saved-search nodes, then loads the file.
    explicit SavedSearchesImpl(const boost::shared_ptr<DataStore>& dataStore);
    ~SavedSearchesImpl() override;

    NodePtr getNode(const NodeID& id) override;
    // Every saved search in ascending id order, whatever the parent.
    NodeIDListPtr listChildrenFor(const NodeID& id) override;
    // The time of the last load or save attempt, whatever the arguments.
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID& id, Time::SteadyTimePoint since) override;
    SavedSearchID add(const SearchPtr& search) override;
    // Rewrites the file also when the search was not saved.
    void remove(const SearchPtr& search) override;
    // Rewrites the file in every case.
    void rename(const NodePtr& node, const std::string& name) override;
    SearchPtr getSearch(const SavedSearchID& id) const override;

private:
    // One Search object is one entry (keyed by the pointer); ids ascend.
    using SearchMap = boost::bimaps::bimap<boost::bimaps::unordered_set_of<SearchPtr>, boost::bimaps::set_of<std::int64_t>>;

    // With mutex_ held.
    void load();
    void save();

    mutable std::mutex mutex_;
    SearchMap searches_;
    std::int64_t nextId_ = 0;
    const boost::filesystem::path persistPath_;
    Time::SteadyTimePoint listStamp_;
};
