#pragma once
// The events by which a running user action talks to the user interface.
// Each is about its action (the action's identity as object hash), so the
// subscribers of that action receive it; one made without an action is
// about nothing and reaches only the subscribers of its class. Immutable.

#include "Ostrum/Event.h"

#include <boost/shared_ptr.hpp>

class UserAction;

namespace UserActionEvents {

class UserActionEvent : public Event {
public:
    explicit UserActionEvent(boost::shared_ptr<UserAction> action);
    ~UserActionEvent() override;
    boost::optional<std::uint64_t> getObjectHash() const override;
    boost::shared_ptr<UserAction> getAction() const { return action_; }

private:
    const boost::shared_ptr<UserAction> action_;
};

class UserActionStarted : public UserActionEvent {
public:
    using UserActionEvent::UserActionEvent;
};

class UserActionFinished : public UserActionEvent {
public:
    using UserActionEvent::UserActionEvent;
};

// A confirmation or a new name is missing.
class UserActionInteractionRequired : public UserActionEvent {
public:
    using UserActionEvent::UserActionEvent;
};

} // namespace UserActionEvents
