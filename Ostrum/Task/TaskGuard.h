#pragma once
// The core's task guard: runs a task so that nothing it throws leaves it.
// What escapes is reported on the channel "WorkQueue" with the message of the
// operation that ran the task and the location of the guard's call site,
// through the three-level exception-logging idiom (a failing report falls
// back to the channel "channel", then to standard error); the guard then
// returns normally. Any thread may call.

#include <functional>

enum class TaskGuardReport {
    // The message as it is.
    Message,
    // For a standard exception "<message>: <verbose diagnostic text>",
    // for anything else the message as it is.
    MessageWithDiagnostics,
};

void runGuardedTask(const std::function<void()>& task, const char* message, TaskGuardReport report,
                    const char* file, int line, const char* function) noexcept;

#define ZYR_RUN_GUARDED_TASK(task, message, report)                                                \
    ::runGuardedTask(task, message, report, __FILE__, __LINE__, __PRETTY_FUNCTION__)
