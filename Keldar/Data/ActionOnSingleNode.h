#pragma once
// ActionOnSingleNode: the node an action works on (may be empty).

#include <boost/shared_ptr.hpp>

class Node;

class ActionOnSingleNode {
public:
    explicit ActionOnSingleNode(boost::shared_ptr<Node> node) : node_(std::move(node)) {}
    virtual ~ActionOnSingleNode() = default;
    virtual boost::shared_ptr<Node> getNode() const { return node_; }
    // False for every action, the multi-node ones included.
    virtual bool isMultipleNodeAction() const { return false; }

private:
    boost::shared_ptr<Node> node_;
};
