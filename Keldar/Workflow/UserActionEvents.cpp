#include "Keldar/Workflow/UserActionEvents.h"

#include "Keldar/Data/UserAction.h"

namespace UserActionEvents {

UserActionEvent::UserActionEvent(boost::shared_ptr<UserAction> action) : action_(std::move(action)) {}

UserActionEvent::~UserActionEvent() = default;

boost::optional<std::uint64_t> UserActionEvent::getObjectHash() const
{
    if (!action_) {
        return boost::none;
    }
    return action_->getHashCode();
}

} // namespace UserActionEvents
