#pragma once
// SubscriptionsEx: a subscription bag that can also hold subscriptions about
// one object of a core event dispatcher (events whose hash is the object's
// getHashCode()). Each such subscription is tagged with its hash, which is
// how the dispatcher's unsubscribe finds it when the bag is released or
// emptied. Serialised as the base bag is; any thread may call.

#include "Pontrel/application/KeldarEventBusDispatcher.h"

#include "Halvik/Async/Subscriptions.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace Pontrel {

class SubscriptionsEx : public Halvik::Subscriptions {
public:
    // The object is any wrapper that offers getHashCode() (a node, a node id).
    template <class E, class O, class F>
    void subscribeAboutObject(const std::shared_ptr<KeldarEventBusDispatcher<E>>& dispatcher,
                              const std::shared_ptr<O>& object, F&& handler)
    {
        subscribeAboutHash(dispatcher, object->getHashCode(), std::forward<F>(handler));
    }

    template <class E, class F>
    void subscribeAboutHash(const std::shared_ptr<KeldarEventBusDispatcher<E>>& dispatcher, std::int64_t hash,
                            F&& handler)
    {
        keep(dispatcher->subscribeAboutHash(hash, std::forward<F>(handler)), hash);
    }

    template <class E, class O, class F>
    void subscribeAboutObjectOnMain(const std::shared_ptr<KeldarEventBusDispatcher<E>>& dispatcher,
                                    const std::shared_ptr<O>& object, F&& handler)
    {
        subscribeAboutHashOnMain(dispatcher, object->getHashCode(), std::forward<F>(handler));
    }

    template <class E, class F>
    void subscribeAboutHashOnMain(const std::shared_ptr<KeldarEventBusDispatcher<E>>& dispatcher, std::int64_t hash,
                                  F&& handler)
    {
        keep(dispatcher->subscribeAboutHashOnMain(hash, std::forward<F>(handler)), hash);
    }

private:
    template <class S>
    void keep(const std::shared_ptr<S>& subscription, std::int64_t hash)
    {
        subscription->setIdentifier(hash);
        add(subscription);
    }
};

} // namespace Pontrel
