#pragma once
// SearchFactory: the data store's node source of searches and the
// favourites root. Every Search object it is handed gets a search id for
// the life of the data store; the node of that id carries the search, whose
// hits the search runner lists as the node's children. Typed searches are
// audited here, and global ones are remembered in "SearchIDCache.json" so
// that their ids resolve again after a restart. Any thread may call it.

#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Keldar/Data/Search.h"
#include "Keldar/Server/ServerRef.h"
#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

#include <string>

class SearchFactoryImpl;

class SearchFactory : public NodeSource, public Zyr::Component, public HasDataStoreRef {
public:
    using SearchID = NodeIDConcreteType<NodeIDTypes::Search_type>;

    // Loads the cache (what loading throws passes) and registers for search
    // nodes and the favourites root.
    explicit SearchFactory(const boost::shared_ptr<DataStore>& dataStore);
    ~SearchFactory() override;

    // The favourites root (one node), a new node per known search id, or
    // null.
    NodePtr getNode(const NodeID& id) override;

    // The id of that Search object, given on first sight.
    SearchID getSearchID(const SearchConstPtr& search);
    // The text below the node; audited first, so a search that cannot be
    // built still leaves its entry. Not cached.
    SearchID performSearch(const std::wstring& text, const NodePtr& node);
    // The text over everything; audited and cached.
    SearchID performSearch(const std::wstring& text);
    // The same for UTF-8 callers.
    NodeIDPtr performContextSearch(const std::string& text, const NodePtr& node);
    NodeIDPtr performGlobalSearch(const std::string& text);

private:
    const boost::shared_ptr<SearchFactoryImpl> impl_;
};

using SearchFactoryPtr = boost::shared_ptr<SearchFactory>;
