/*
 * Stores each subscription as a closure that owns it and can unsubscribe it, so the list needs no
 * knowledge of payload types.
 */
#include "Halvik/Async/Subscriptions.h"

namespace Halvik {

Subscriptions::~Subscriptions()
{
    Subscriptions::unsubscribeAll();
}

void Subscriptions::add(std::shared_ptr<SubscriptionBase> subscription)
{
    synchronized(*this, [&] {
        unsubscribers_.push_back([subscription = std::move(subscription)] { subscription->unsubscribe(); });
    });
}

void Subscriptions::unsubscribeAll()
{
    // The monitor is held for the whole loop, so an add() from another thread waits until the last
    // closure has run.
    synchronized(*this, [&] {
        for (auto& unsubscribe : unsubscribers_) {
            unsubscribe();
        }
    });
}

std::int64_t Subscriptions::count() const
{
    return synchronized(*this, [&] { return static_cast<std::int64_t>(unsubscribers_.size()); });
}

} // namespace Halvik
