#pragma once
// AnyPromise: what every Promise<T> offers without its value type, for code
// that handles promises of different types together. Any thread.

#include "Halvik/Async/PromiseState.h"
#include "Halvik/Async/WorkQueue.h"
#include "Halvik/Util/BaseError.h"

#include <any>
#include <functional>
#include <memory>
#include <optional>

namespace Halvik {

class AnyPromise {
public:
    virtual ~AnyPromise() = default;

    virtual PromiseState state() const = 0;
    virtual bool pending() const = 0;
    virtual bool fulfilled() const = 0;
    virtual bool rejected() const = 0;
    // The value type-erased; absent when there is none.
    virtual std::optional<std::any> valueAsAny() const = 0;
    // The rejection error; null when there is none.
    virtual ErrorValue error() const = 0;
    virtual std::shared_ptr<WorkQueue> queue() const = 0;
    virtual void setQueue(std::shared_ptr<WorkQueue> queue) = 0;
    // Runs the handler on the queue (null: the promise's queue) once the
    // promise is settled.
    virtual void alwaysNoReturn(std::shared_ptr<WorkQueue> on, std::function<void()> handler) = 0;
};

using AnyPromisePtr = std::shared_ptr<AnyPromise>;

} // namespace Halvik
