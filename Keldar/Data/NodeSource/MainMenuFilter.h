#pragma once
// MainMenuFilter: the data store's child-list filter of the main menu and
// the recent root. Any thread may call it.

#include "Keldar/Data/NodeSource/ChildListFilter.h"
#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

class MainMenuFilter : public ChildListFilter, public Zyr::Component {
public:
    ~MainMenuFilter() override = default;
};

using MainMenuFilterPtr = boost::shared_ptr<MainMenuFilter>;
