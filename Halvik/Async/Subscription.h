#pragma once
// Subscription<T>: one subscriber of an EventDispatcher<T>. It refers to its
// dispatcher weakly, so it never keeps it alive; unsubscribe() after the
// dispatcher is gone does nothing. The handler may be replaced at any time:
// a delivery reads the handler current when it runs. Any thread may call.

#include "Halvik/Async/Monitor.h"
#include "Halvik/Async/WeakRef.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace Halvik {

template <class T>
class EventDispatcher;

// What a Subscriptions bag holds, whatever the payload.
class SubscriptionBase {
public:
    virtual ~SubscriptionBase() = default;
    virtual void unsubscribe() = 0;
};

template <class T>
class Subscription : public SubscriptionBase,
                     public HasMonitor,
                     public std::enable_shared_from_this<Subscription<T>> {
public:
    using Handler = std::function<void(const T&)>;

    Subscription(Handler handler, WeakRef<EventDispatcher<T>> dispatcher)
        : handler_(std::move(handler)), dispatcher_(std::move(dispatcher))
    {
    }

    Handler handler() const
    {
        return synchronized(*this, [&] { return handler_; });
    }

    void setHandler(Handler handler)
    {
        synchronized(*this, [&] { handler_ = std::move(handler); });
    }

    // A caller's tag; neither the dispatcher nor a bag reads it.
    std::optional<std::int64_t> identifier() const
    {
        return synchronized(*this, [&] { return identifier_; });
    }

    void setIdentifier(std::optional<std::int64_t> identifier)
    {
        synchronized(*this, [&] { identifier_ = identifier; });
    }

    void unsubscribe() override
    {
        if (auto dispatcher = dispatcher_.value()) {
            dispatcher->unsubscribe(this->shared_from_this());
        }
    }

private:
    Handler handler_;
    std::optional<std::int64_t> identifier_;
    const WeakRef<EventDispatcher<T>> dispatcher_;
};

} // namespace Halvik

#include "Halvik/Async/EventDispatcher.h"
