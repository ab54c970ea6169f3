#pragma once
// Subscriptions: a bag of one owner's subscriptions. It keeps each one alive
// and unsubscribes all of them on unsubscribeAll() or when the bag is
// destroyed. unsubscribeAll() does not empty the bag (count() stays), and
// calling it again has no further effect. add() and unsubscribeAll() are
// serialised on the bag's monitor; any thread may call.
//
// A derived bag that overrides unsubscribeAll() calls it from its own
// destructor: the base destructor can only run the base version.

#include "Halvik/Async/Monitor.h"
#include "Halvik/Async/Subscription.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Halvik {

class Subscriptions : public HasMonitor {
public:
    Subscriptions() = default;
    virtual ~Subscriptions();
    Subscriptions(const Subscriptions&) = delete;
    Subscriptions& operator=(const Subscriptions&) = delete;

    virtual void add(std::shared_ptr<SubscriptionBase> subscription);

    // add() of dispatcher->subscribe(handler) / subscribeOnMain(handler).
    template <class Dispatcher, class F>
    void subscribe(const std::shared_ptr<Dispatcher>& dispatcher, F&& handler)
    {
        add(dispatcher->subscribe(std::forward<F>(handler)));
    }

    template <class Dispatcher, class F>
    void subscribeOnMain(const std::shared_ptr<Dispatcher>& dispatcher, F&& handler)
    {
        add(dispatcher->subscribeOnMain(std::forward<F>(handler)));
    }

    virtual void unsubscribeAll();
    std::int64_t count() const;

private:
    std::vector<std::function<void()>> unsubscribers_;
};

} // namespace Halvik
