#include "Ostrum/Debug/Debug.h"

#include "Ostrum/Debug/Channel.h"

#include <boost/exception/diagnostic_information.hpp>

#include <cxxabi.h>
#include <execinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>

namespace Zyr {

namespace {

const char* const FAILED = "failed";
const char* const DYNAMIC_EXCEPTION_TYPE = "Dynamic exception type: ";

constexpr int maxFrames = 150;

// The stack of the most recent throw in any thread.
std::mutex backtraceMutex;
void* last_frames[maxFrames];
int last_size = 0;

// Set while this thread writes a report and so holds backtraceMutex: a throw
// inside the report (formatting, allocation) must not wait for the lock that
// its own thread holds.
thread_local bool insideReport = false;

class ReportScope {
public:
    ReportScope() : lock_(backtraceMutex) { insideReport = true; }
    ~ReportScope() { insideReport = false; }
    ReportScope(const ReportScope&) = delete;
    ReportScope& operator=(const ReportScope&) = delete;

private:
    std::lock_guard<std::mutex> lock_;
};

} // namespace

void captureCurrentBacktrace() noexcept
{
    if (insideReport) {
        return;
    }
    std::lock_guard<std::mutex> lock(backtraceMutex);
    last_size = ::backtrace(last_frames, maxFrames);
}

std::string demangle(const std::string& name)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> result(
        abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), std::free);
    if (status != 0 || !result) {
        return FAILED;
    }
    return result.get();
}

void captureAndPrintBackTraceInfo(std::ostream& out)
{
    ReportScope scope;
    last_size = ::backtrace(last_frames, maxFrames);
    printBackTraceInfo(out);
}

void printBackTraceInfo(std::ostream& out)
{
    try {
        std::unique_ptr<char*, void (*)(void*)> symbols(
            last_size > 0 ? ::backtrace_symbols(last_frames, last_size) : nullptr, std::free);
        if (!symbols) {
            out << "No backtrace available\n";
            return;
        }
        for (int i = 0; i < last_size; ++i) {
            // glibc writes "module(mangled+0xoff) [0xaddr]".
            std::string line = symbols.get()[i];
            const auto open = line.find('(');
            const auto plus = open == std::string::npos ? open : line.find('+', open + 1);
            if (plus != std::string::npos && plus > open + 1) {
                const std::string demangled = demangle(line.substr(open + 1, plus - open - 1));
                if (demangled != FAILED) {
                    line = line.substr(0, open + 1) + demangled + line.substr(plus);
                }
            }
            out << line << '\n';
        }
    } catch (...) {
        out << "No backtrace available\n";
    }
}

bool printLastNativeExceptionInfo(std::ostream&)
{
    return false;
}

void printExceptionInfo(std::ostream& out)
{
    ReportScope scope;
    if (printLastNativeExceptionInfo(out)) {
        return;
    }
    std::string info = boost::current_exception_diagnostic_information(true);
    if (info.find("No diagnostic") == std::string::npos) {
        const auto typeAt = info.find(DYNAMIC_EXCEPTION_TYPE);
        if (typeAt != std::string::npos) {
            const auto start = typeAt + std::char_traits<char>::length(DYNAMIC_EXCEPTION_TYPE);
            const std::string type = info.substr(start, info.find('\n', start) - start);
            const std::string demangled = demangle(type);
            if (demangled != FAILED) {
                info.replace(info.find(type), type.size(), demangled);
            }
        }
        out << info << '\n';
    }
    printBackTraceInfo(out);
}

void logLastExceptionInfo(std::string channel, std::string message, std::string location)
{
    std::ostringstream report;
    report << (message.empty() ? std::string("Unexpected exception") : message) << '\n';
    if (!location.empty()) {
        report << "Caught location:" << location << '\n';
    }
    printExceptionInfo(report);
    ChannelContainer::GetChannel(channel)->Message(Channel::ERROR, report.str());
}

void logExceptionWhileLogging(const char* file, int line, const char* function) noexcept
{
    try {
        logLastExceptionInfo("channel", "Exception while logging", makeLocation(file, line, function));
    } catch (...) {
        static const char text[]
            = "Another exception occured while handling a logging exception. Giving up on logging.\n";
        static_assert(sizeof(text) - 1 == 84);
        [[maybe_unused]] auto written = ::write(STDERR_FILENO, text, sizeof(text) - 1);
    }
}

std::string makeLocation(const char* file, int line, const char* function)
{
    return std::string(file) + " : " + std::to_string(line) + " : " + function;
}

} // namespace Zyr
