#pragma once
// The events of a server node action's run, about the action itself: their
// object hash is the action's hash code, so the subscribers of one action
// see only that action's events. Raised on the worker pool.

#include "Ostrum/Event.h"

#include <boost/shared_ptr.hpp>

class ServerNodeAction;

class ServerActionEvent : public Event {
public:
    explicit ServerActionEvent(boost::shared_ptr<ServerNodeAction> action);
    boost::shared_ptr<ServerNodeAction> getAction() const { return action_; }
    boost::optional<std::uint64_t> getObjectHash() const override;

private:
    boost::shared_ptr<ServerNodeAction> action_;
};

class ServerActionStarted : public ServerActionEvent {
public:
    using ServerActionEvent::ServerActionEvent;
};

class ServerActionSucceeded : public ServerActionEvent {
public:
    using ServerActionEvent::ServerActionEvent;
};

class ServerActionFailed : public ServerActionEvent {
public:
    using ServerActionEvent::ServerActionEvent;
};
