#pragma once
// The guards that keep a failing task from taking its queue (or caller) down.
// The library's own errors (BaseError and derived) are "errors"; anything
// else that escapes - a core exception, a standard exception, a
// PlatformException - is reported through catchPlatformAndCoreExceptions.
// All of these may be called from any thread.

#include "Halvik/Async/PlatformException.h"
#include "Halvik/Async/WorkQueue.h"
#include "Halvik/Util/Log.h"

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace Halvik {

// Runs the block; returns what escaped it as a PlatformException (named
// "CoreException" for anything that was not one already), or nothing.
std::optional<PlatformException> catchPlatformAndCoreExceptions(const std::function<void()>& block);

// Runs the task and logs as a warning whatever it throws; never throws.
void swallowPlatformExceptions(const std::function<void()>& task);

// A task that runs the given one inside swallowPlatformExceptions.
WorkQueue::Task runnableWithNoExceptions(WorkQueue::Task task);

// Runs the task at once inside swallowPlatformExceptions.
void runWithNoExceptions(const std::function<void()>& task);

// Calls the callable; its value, or nothing after logging what it threw
// (with the error attached to the warning).
template <class F, class R = std::invoke_result_t<F>>
    requires(!std::is_void_v<R>)
std::optional<R> callWithNoExceptions(F&& callable)
{
    try {
        return std::forward<F>(callable)();
    } catch (...) {
        ErrorValue error = std::current_exception();
        Log::warning("Unexpected exception running task: " + errorDescription(error), error,
                     "callWithNoExceptions()", __FILE__, __LINE__);
        return std::nullopt;
    }
}

} // namespace Halvik
