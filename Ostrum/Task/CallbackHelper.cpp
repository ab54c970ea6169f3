/*
 * Carries calls from core callables to two C function pointers, one for values and one for
 * releasing ids. Each pointer sits in its own atomic slot that is filled at most once and read
 * afresh on every call, so registration and calls may overlap on different threads.
 */
#include "Ostrum/Task/CallbackHelper.h"

#include "Ostrum/Debug/Channel.h"

#include <boost/make_shared.hpp>

#include <atomic>
#include <memory>
#include <string>

namespace {

std::atomic<CallbackHelperFunctionPointer1> registeredEntry{nullptr};
std::atomic<CallbackHelperReleasePointer> registeredRelease{nullptr};

// The first non-empty entry is kept for the life of the process.
template <class Entry>
void registerOnce(std::atomic<Entry>& slot, Entry entry, const char* what)
{
    if (entry == nullptr) {
        ZYR_WARN("CallbackHelper", "{0} - ignored an empty entry", what);
        return;
    }
    Entry expected = nullptr;
    // The exchange succeeds only while the slot is still null, so of two threads registering
    // together one wins and the other gets the warning.
    if (!slot.compare_exchange_strong(expected, entry)) {
        ZYR_WARN("CallbackHelper", "{0} - an entry is already registered; ignored the new one", what);
    }
}

} // namespace

extern "C" void CallbackHelper_setFunctionPointer1(CallbackHelperFunctionPointer1 entry)
{
    registerOnce(registeredEntry, entry, "CallbackHelper_setFunctionPointer1");
}

extern "C" void CallbackHelper_setReleaseFunctionPointer(CallbackHelperReleasePointer release)
{
    registerOnce(registeredRelease, release, "CallbackHelper_setReleaseFunctionPointer");
}

void CallbackHelper::callbackIntoInteropLayer(CallbackId callbackId, SomePtr* box)
{
    // Owns the box from the first line, so the early return below deletes it.
    std::unique_ptr<SomePtr> owned(box);
    const CallbackHelperFunctionPointer1 entry = registeredEntry.load();
    if (entry == nullptr) {
        ZYR_WARN("CallbackHelper", "callbackIntoInteropLayer - funcPtr was not set for callbackId: {0}", callbackId);
        return;
    }
    // release() gives up ownership as the call is made; from here the receiver must delete the
    // box.
    entry(callbackId, owned.release());
}

void CallbackHelper::releaseCallback(CallbackId callbackId)
{
    if (const CallbackHelperReleasePointer release = registeredRelease.load())
        release(callbackId);
}

std::function<void()> CallbackHelper::getStdVoidFunc(CallbackId callbackId)
{
    const auto func = getStdFunc<std::string>(callbackId);
    // The lambda's copy of func keeps the release guard alive, so the id is released only after
    // the last copy of this callable goes.
    return [func] { func(boost::make_shared<std::string>()); };
}
