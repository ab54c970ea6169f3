#include "Pontrel/helpers/CallbackManager.h"

#include "Pontrel/generated/Wrappers/Slots.h"

#include "Halvik/Async/NoExceptions.h"
#include "Halvik/Util/Log.h"

#include <cstdlib>
#include <limits>
#include <string>

namespace Pontrel {

CallbackManager::CallbackManager() = default;

CallbackManager& CallbackManager::instance()
{
    // Never destroyed: the core may call back while the process ends.
    static CallbackManager* const manager = [] {
        auto* made = new CallbackManager();
        slots().CallbackHelper_setFunctionPointer1(&CallbackManager_call1);
        slots().CallbackHelper_setReleaseFunctionPointer(&CallbackManager_release);
        return made;
    }();
    return *manager;
}

std::int64_t CallbackManager::registerPtrCallback(std::function<void(Handle)> callback)
{
    return Halvik::synchronized(*this, [&] {
        if (nextCallbackId_ == std::numeric_limits<std::int64_t>::max()) {
            // Ids are never reused: a wrapped counter would deliver to the wrong callable.
            Halvik::Log::error("No callback id left");
            std::abort();
        }
        const std::int64_t id = ++nextCallbackId_;
        ptrArgCallbacks_.insert_or_assign(id, std::move(callback));
        return id;
    });
}

void CallbackManager::release(std::int64_t id)
{
    CallbackManager& manager = instance();
    std::function<void(Handle)> removed;
    Halvik::synchronized(manager, [&] {
        const auto found = manager.ptrArgCallbacks_.find(id);
        if (found != manager.ptrArgCallbacks_.end()) {
            removed = std::move(found->second);
            manager.ptrArgCallbacks_.erase(found);
        }
    });
    // Dropped here, outside the lock: its captures may take locks of their own.
}

std::function<void(Handle)> CallbackManager::find(std::int64_t id) const
{
    return Halvik::synchronized(*this, [&]() -> std::function<void(Handle)> {
        const auto found = ptrArgCallbacks_.find(id);
        return found == ptrArgCallbacks_.end() ? nullptr : found->second;
    });
}

std::size_t CallbackManager::size() const
{
    return Halvik::synchronized(*this, [&] { return ptrArgCallbacks_.size(); });
}

void CallbackManager_release(std::int64_t id)
{
    CallbackManager::release(id);
}

void CallbackManager_call1(std::int64_t id, Handle handle)
{
    const auto callback = CallbackManager::instance().find(id);
    Halvik::runWithNoExceptions([&] {
        if (callback) {
            callback(handle);
            return;
        }
        Halvik::Log::warning("Missing callback for id=" + std::to_string(id), nullptr, "callImpl", __FILE__,
                             __LINE__);
        // Nobody else owns the box the core handed over; every family's
        // delete frees any box.
        slots().Event_delete(handle);
    });
}

} // namespace Pontrel
