#include "Ostrum/Task/CallbackHelper.h"

#include "Ostrum/Debug/Channel.h"

#include <boost/make_shared.hpp>

#include <atomic>
#include <memory>
#include <string>

namespace {

std::atomic<CallbackHelperFunctionPointer1> registeredEntry{nullptr};

} // namespace

extern "C" void CallbackHelper_setFunctionPointer1(CallbackHelperFunctionPointer1 entry)
{
    if (entry == nullptr) {
        ZYR_WARN("CallbackHelper", "CallbackHelper_setFunctionPointer1 - ignored an empty entry");
        return;
    }
    CallbackHelperFunctionPointer1 expected = nullptr;
    if (!registeredEntry.compare_exchange_strong(expected, entry)) {
        ZYR_WARN("CallbackHelper",
                 "CallbackHelper_setFunctionPointer1 - an entry is already registered; ignored the new one");
    }
}

void CallbackHelper::callbackIntoInteropLayer(CallbackId callbackId, SomePtr* box)
{
    std::unique_ptr<SomePtr> owned(box);
    const CallbackHelperFunctionPointer1 entry = registeredEntry.load();
    if (entry == nullptr) {
        ZYR_WARN("CallbackHelper", "callbackIntoInteropLayer - funcPtr was not set for callbackId: {0}", callbackId);
        return;
    }
    entry(callbackId, owned.release());
}

void CallbackHelper::releaseCallback(CallbackId) {}

std::function<void()> CallbackHelper::getStdVoidFunc(CallbackId callbackId)
{
    const auto func = getStdFunc<std::string>(callbackId);
    return [func] { func(boost::make_shared<std::string>()); };
}
