#pragma once
// NodeActionManager: the data store's register of the actions the user can
// take on nodes. Not a node source. Any thread may call it.

#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

class NodeActionManager : public Zyr::Component {
public:
    ~NodeActionManager() override = default;
};

using NodeActionManagerPtr = boost::shared_ptr<NodeActionManager>;
