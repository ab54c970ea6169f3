#pragma once
// NodeAction: a client-side action on nodes. This part holds the platform's
// answer to whether the office-document action is offered for a node, which
// the action manager asks and the platform layer defines.

#include <boost/shared_ptr.hpp>

class Node;

class NodeAction {
public:
    struct detail {
        static bool showOffice2ActionFor(const boost::shared_ptr<Node>& node);
    };
};
