#pragma once
// CallbackManager: callables of the bridge as 64-bit callback ids the core
// stores, and the one entry through which the core calls them back with
// (id, handle). Made once, on first use, when it registers that entry with
// the core. Any thread; callables run on the thread the core calls from.

#include "Pontrel/helpers/BasePtrWrapper.h"

#include "Halvik/Async/Monitor.h"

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

    static constexpr std::int64_t firstCounterValue = std::int64_t(1) << 62;

private:
    CallbackManager();

    std::unordered_map<std::int64_t, std::function<void(Handle)>> ptrArgCallbacks_;
    std::int64_t nextCallbackId_ = firstCounterValue;
};

// The entry the core calls (registered through CallbackHelper_setFunctionPointer1).
void CallbackManager_call1(std::int64_t id, Handle handle);

} // namespace Pontrel
