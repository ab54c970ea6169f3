#pragma once
// MainMenuFilter: the data store's child-list filter of the main menu and
// the recent root. A desktop shows only the libraries and recent entries
// and the recent groups; other devices see every child. Keeps no state, so
// any thread may call it.

#include "Keldar/Data/NodeSource/ChildListFilter.h"
#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

class DataStore;

class MainMenuFilter : public ChildListFilter, public Zyr::Component {
public:
    // Keeps nothing of the store.
    explicit MainMenuFilter(DataStore& dataStore);
    ~MainMenuFilter() override = default;

    // Always a new list; the parent is not looked at.
    NodeIDListPtr filterChildren(NodeIDPtr parent, const NodeIDList& children) override;
};

using MainMenuFilterPtr = boost::shared_ptr<MainMenuFilter>;
