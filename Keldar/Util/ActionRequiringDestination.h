#pragma once
// ActionRequiringDestination: the node an action puts its nodes into,
// chosen by the user in answer to the action's prompt.

#include <boost/shared_ptr.hpp>

#include <string>

class Node;

class ActionRequiringDestination {
public:
    virtual ~ActionRequiringDestination() = default;
    virtual std::string getPromptTextForDestination() const = 0;

    void setDestination(boost::shared_ptr<Node> destination) { destination_ = std::move(destination); }
    boost::shared_ptr<Node> getDestination() const { return destination_; }

private:
    boost::shared_ptr<Node> destination_;
};
