#pragma once
// Records the user-action events of every action as they are delivered,
// with the action's outcome read at delivery, so a test sees what the user
// interface would. It stands in for the user interface's subscriber, so a
// test answers UserActionInteractionRequired by reading these records.
// Make it on the main thread; deliveries come from the worker pool.

#include "Keldar/Data/UserAction.h"
#include "Keldar/Workflow/UserActionEvents.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/HasEventHandlers.h"
#include "TestSupport/Core/SettledSubscriptions.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace VelmorTest {

class UserActionEventRecorder : private HasEventHandlers {
public:
    struct Entry {
        std::string kind; // "InteractionRequired", "Started" or "Finished"
        boost::shared_ptr<UserAction> action;
        bool succeeded = false;
        std::string errorMessage;
    };

    UserActionEventRecorder()
    {
        watch<UserActionEvents::UserActionInteractionRequired>("InteractionRequired");
        watch<UserActionEvents::UserActionStarted>("Started");
        watch<UserActionEvents::UserActionFinished>("Finished");
    }
    ~UserActionEventRecorder() { unsubscribeAndSettle(*this); }

    std::vector<Entry> entries() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_;
    }
    std::size_t count(const std::string& kind) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<std::size_t>(
            std::count_if(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.kind == kind; }));
    }
    // The kinds in delivery order.
    std::vector<std::string> kinds() const
    {
        std::vector<std::string> kinds;
        for (const Entry& entry : entries()) {
            kinds.push_back(entry.kind);
        }
        return kinds;
    }
    // The last entry of that kind (an empty entry without one).
    Entry last(const std::string& kind) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
            if (entry->kind == kind) {
                return *entry;
            }
        }
        return Entry();
    }
    // Lets go of the actions recorded so far.
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.clear();
    }

private:
    template <class E>
    void watch(const std::string& kind)
    {
        EventBus::sharedInstance().subscribe(
            [this, kind](const EventPtr& event) {
                const auto* about = dynamic_cast<const UserActionEvents::UserActionEvent*>(event.get());
                Entry entry{kind, about ? about->getAction() : boost::shared_ptr<UserAction>(), false, ""};
                if (entry.action) {
                    entry.succeeded = entry.action->getSucceeded();
                    entry.errorMessage = entry.action->getErrorMessage();
                }
                std::lock_guard<std::mutex> lock(mutex_);
                entries_.push_back(std::move(entry));
            },
            nextHandlerId(), typeid(E));
    }

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

} // namespace VelmorTest
