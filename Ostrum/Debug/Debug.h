#pragma once
// The core's exception report. Every boundary that must not let an
// exception pass (a task, an event delivery, a callback, a destructor body,
// a thread's loop) catches everything and reports it through three levels:
//   1. logLastExceptionInfo(channel, message, location) logs the report at
//      ERROR on the channel;
//   2. if that throws, logExceptionWhileLogging reports on the channel
//      "channel" ("Exception while logging");
//   3. if that throws too, a fixed text goes to standard error.
// ZYR_LOG_EXCEPTION(channel, message) is that idiom at a catch site:
//     catch (...) { ZYR_LOG_EXCEPTION("WorkQueue", "Unexpected exception performing task"); }
//
// The report holds the stack of the most recent throw in the process, which
// the throw hook records (see captureCurrentBacktrace).

#include <ostream>
#include <string>

namespace Zyr {

// Logs, at ERROR on the channel, the message (or "Unexpected exception"),
// "Caught location:" and the location when there is one, the diagnostic
// text of the exception being handled and the recorded stack. Call it only
// while an exception is being handled.
void logLastExceptionInfo(std::string channel, std::string message, std::string location);

// Levels two and three of the idiom; never throws.
void logExceptionWhileLogging(const char* file, int line, const char* function) noexcept;

// The diagnostic part of the report (type, what text, error information)
// followed by the recorded stack. Call it only while an exception is being
// handled. Throws from other threads wait until the report is written.
void printExceptionInfo(std::ostream& out);

// One symbolised, demangled frame a line, or "No backtrace available". Only
// for printExceptionInfo, which holds the lock of the recorded stack.
void printBackTraceInfo(std::ostream& out);

// Records the calling thread's stack as the most recent one and writes it,
// both under the recorded stack's lock, so a throw on another thread cannot
// replace the stack in between (printBackTraceInfo alone reads it unlocked).
void captureAndPrintBackTraceInfo(std::ostream& out);

// Platform exception objects do not exist on Linux: always false.
bool printLastNativeExceptionInfo(std::ostream& out);

// The ABI demangling of a name, or "failed".
std::string demangle(const std::string& name);

// Records the calling thread's stack (up to 150 frames) as the most recent
// one; called by the throw hook on every throw. A throw made while the same
// thread is writing a report is not recorded (the report holds the lock).
void captureCurrentBacktrace() noexcept;

// "file : line : function".
std::string makeLocation(const char* file, int line, const char* function);

} // namespace Zyr

#define ZYR_LOCATION ::Zyr::makeLocation(__FILE__, __LINE__, __PRETTY_FUNCTION__)

#define ZYR_LOG_EXCEPTION(channelName, message)                                                    \
    do {                                                                                           \
        try {                                                                                      \
            ::Zyr::logLastExceptionInfo(channelName, message, ZYR_LOCATION);                       \
        } catch (...) {                                                                            \
            ::Zyr::logExceptionWhileLogging(__FILE__, __LINE__, __PRETTY_FUNCTION__);              \
        }                                                                                          \
    } while (false)
