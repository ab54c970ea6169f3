/*
 * Runs a task inside nested handlers, so that both its exceptions and those raised while reporting
 * them end here.
 */
#include "Ostrum/Task/TaskGuard.h"

#include "Ostrum/Debug/Debug.h"
#include "Ostrum/Debug/DebugFormatters.h"

#include <fmt/format.h>

#include <exception>
#include <string>

namespace {
const char* const channelName = "WorkQueue";
} // namespace

// Being noexcept, the function would end the process if anything escaped, which is why each report
// has a try of its own.
void runGuardedTask(const std::function<void()>& task, const char* message, TaskGuardReport report,
                    const char* file, int line, const char* function) noexcept
{
    try {
        task();
    } catch (const std::exception& e) {
        try {
            if (report == TaskGuardReport::MessageWithDiagnostics) {
                // Building the longer text can itself throw; the inner catch then makes the
                // fallback report.
                Zyr::logLastExceptionInfo(
                    channelName,
                    fmt::format("{0}: {1}", message, e),
                    Zyr::makeLocation(file, line, function));
            } else {
                Zyr::logLastExceptionInfo(channelName, message, Zyr::makeLocation(file, line, function));
            }
        } catch (...) {
            Zyr::logExceptionWhileLogging(file, line, function);
        }
    } catch (...) {
        // Something not derived from std::exception has no text to add, so both report kinds log
        // the plain message.
        try {
            Zyr::logLastExceptionInfo(channelName, message, Zyr::makeLocation(file, line, function));
        } catch (...) {
            Zyr::logExceptionWhileLogging(file, line, function);
        }
    }
}
