#pragma once
// ActionOnMultipleNodes: the nodes an action works on, in the order given.

#include <boost/shared_ptr.hpp>

#include <deque>

class Node;

// The node list of every action query.
using NodeList = std::deque<boost::shared_ptr<Node>>;

class ActionOnMultipleNodes {
public:
    explicit ActionOnMultipleNodes(NodeList nodes) : nodes_(std::move(nodes)) {}
    virtual ~ActionOnMultipleNodes() = default;
    virtual NodeList getNodes() const { return nodes_; }
    // The node when there is exactly one, else empty.
    virtual boost::shared_ptr<Node> getOnlyNode() const
    {
        return nodes_.size() == 1 ? nodes_.front() : boost::shared_ptr<Node>();
    }

private:
    NodeList nodes_;
};
