#pragma once
// SearchesMenuSourceImpl: the searches menu of one data store. It keeps only
// the list of saved-search identities in the menu (a search may be listed
// more than once) and writes it whole to the text archive "Searches
// Menu.txt" of the store's folder (key type NodeState) after each add or
// remove; the searches themselves belong to the saved searches.
//
// Child lists are regenerated on worker threads while the actions add and
// remove: one mutex guards the list and the change time, held across the
// file write, so a listing never walks a list being changed and a write
// never puts an older list over a newer one. Any thread may call.

#include "Keldar/Data/NodeSource/SearchesMenuSource.h"
#include "Keldar/Server/ServerRef.h"

#include <boost/filesystem/path.hpp>

#include <deque>
#include <mutex>

class SearchesMenuSourceImpl : public SearchesMenuSource, public HasDataStoreRef {
public:
    // Registers for the root class, then loads the file.
    explicit SearchesMenuSourceImpl(const boost::shared_ptr<DataStore>& dataStore);
    ~SearchesMenuSourceImpl() override;

    // The root node for the root identity; empty for anything else.
    NodePtr getNode(const NodeID& id) override;
    // Every menu entry in menu order, whatever the identity.
    NodeIDListPtr listChildrenFor(const NodeID& id) override;
    // The time of the last load or save, whatever the arguments.
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID& id, Time::SteadyTimePoint since) override;
    NodeIDPtr add(const SearchPtr& search) override;
    // Writes the file also when nothing matched.
    void remove(NodePtr node) override;

private:
    void load();
    // With mutex_ held.
    void save();

    mutable std::mutex mutex_;
    std::deque<NodeIDPtr> menu_;
    const NodePtr rootNode_;
    const boost::filesystem::path persistPath_;
    Time::SteadyTimePoint changeTime_{};
};
