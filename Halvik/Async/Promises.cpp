/*
 * Joins many type-erased promises into one by having each input post a task to a shared serial
 * queue. Those tasks fill a result slot and count down, or reject the result on a failure. The
 * queue's single thread is what orders the steps between checking and changing the shared state.
 */
#include "Halvik/Async/Promises.h"

#include "Halvik/Async/Atomic.h"
#include "Halvik/Platform/Platform.h"

namespace Halvik {

PromisePtr<std::vector<std::any>> Promises::allOfAnyPromise(const std::vector<AnyPromisePtr>& promises)
{
    auto queue = Platform::Factory().makeWorkQueue("Promises all queue", 1);
    auto result = Promise<std::vector<std::any>>::make();
    if (promises.empty()) {
        result->resolve({});
        return result;
    }
    // Only touched by tasks of the serial queue above.
    auto results = std::make_shared<std::vector<std::any>>(promises.size());
    auto done = std::make_shared<AtomicBool>(false);
    auto remaining = std::make_shared<AtomicInt>(static_cast<std::int64_t>(promises.size()));
    for (std::size_t i = 0; i < promises.size(); ++i) {
        // A strong capture would make a cycle, since a pending promise keeps its handler and the
        // handler would keep the promise. An input that is already gone when its task runs counts
        // as a failure.
        std::weak_ptr<AnyPromise> weakInput = promises[i];
        promises[i]->alwaysNoReturn(queue, [=] {
            if (done->value()) {
                return;
            }
            auto input = weakInput.lock();
            std::optional<std::any> value;
            if (input && input->fulfilled()) {
                value = input->valueAsAny();
            }
            if (value) {
                (*results)[i] = std::move(*value);
                // With three inputs the counter goes 2, 1, 0, and the task that reaches 0 moves
                // the whole list out. A failed input never decrements, so 0 means that every slot
                // is filled.
                if (remaining->decrementAndGet(1) == 0) {
                    result->resolve(std::move(*results));
                }
                return;
            }
            done->setValue(true);
            const ErrorValue error = input ? input->error() : nullptr;
            result->reject(error ? error : std::make_exception_ptr(BaseError("Unknown error")));
        });
    }
    return result;
}

} // namespace Halvik
