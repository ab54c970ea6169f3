#pragma once
// CallbackManager: callables of the bridge as 64-bit callback ids the core
// stores, and the one entry through which the core calls them back with
// (id, handle). Made once, on first use, when it registers that entry with
// the core, and the release entry: the core releases an id when it lets go
// of the last callable made from it (a server call's success and failure
// once the call has completed or failed, a queued task once it has run),
// and the id's callable, with what it holds, is forgotten then. An event
// subscription the core keeps stays registered. Any thread; callables run
// on the thread the core calls from, and a released callable is destroyed
// on the thread that released it (or, while it runs, when it returns).

#include "Pontrel/helpers/BasePtrWrapper.h"

#include "Halvik/Async/Monitor.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>

namespace Pontrel {

class CallbackManager : public Halvik::HasMonitor {
public:
    static CallbackManager& instance();

    // Ids count up from 2^62 + 1 and are never reused; the process stops
    // rather than wrap.
    std::int64_t registerPtrCallback(std::function<void(Handle)> callback);
    // Forgets the id's callable (nothing for an unknown id).
    static void release(std::int64_t id);

    // The callable of an id, or an empty one.
    std::function<void(Handle)> find(std::int64_t id) const;
    // The ids registered now.
    std::size_t size() const;

    static constexpr std::int64_t firstCounterValue = std::int64_t(1) << 62;

private:
    CallbackManager();

    std::unordered_map<std::int64_t, std::function<void(Handle)>> ptrArgCallbacks_;
    std::int64_t nextCallbackId_ = firstCounterValue;
};

// The entry the core calls (registered through CallbackHelper_setFunctionPointer1).
void CallbackManager_call1(std::int64_t id, Handle handle);
// The entry the core releases ids through (CallbackHelper_setReleaseFunctionPointer).
void CallbackManager_release(std::int64_t id);

} // namespace Pontrel
