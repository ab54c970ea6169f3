/*
 * Passes log lines to one process-wide backend that can be swapped while other threads log. The
 * level methods put the function and line in front of the message, reduce the file path to a
 * category and end in log, which loads the current backend for each line. Trace and debug lines
 * first pass an atomic switch; warnings and errors have none. Function names are cut out of
 * compiler signatures by a small scan.
 */
#include "Halvik/Util/Log.h"

#include "Halvik/iOS/PlatformIOS/NSLogBackend.h"

#include <mutex>

namespace Halvik {

std::string ErrorLevel::description() const
{
    switch (raw_) {
    case 0: return "TRACE";
    case 1: return "DEBUG";
    case 2: return "WARN";
    case 3: return "ERROR";
    case 4: return "FATAL";
    default: return "UNKNOWN";
    }
}

std::atomic<bool> Log::traceEnabled{false};
std::atomic<bool> Log::debugEnabled{true};

namespace {
std::atomic<std::shared_ptr<LogBackend>>& backendCell()
{
    // A function-local static is built on first use, so logging also works from the initializers
    // of other static objects.
    static std::atomic<std::shared_ptr<LogBackend>> cell{std::make_shared<NSLogBackend>()};
    return cell;
}

std::string bracketed(std::string_view message, std::string_view function, int line)
{
    std::string out;
    // The 16 extra characters cover the brackets, colon and space (4) and the longest int (11), so
    // the text grows without reallocating.
    out.reserve(message.size() + function.size() + 16);
    out += '[';
    out += function;
    out += ':';
    out += std::to_string(line);
    out += "] ";
    out += message;
    return out;
}
} // namespace

std::shared_ptr<LogBackend> Log::backend()
{
    return backendCell().load();
}

void Log::setBackend(std::shared_ptr<LogBackend> backend)
{
    // Null is replaced by a discarding backend, so the cell never holds null and log can
    // dereference it unchecked.
    backendCell().store(backend ? std::move(backend) : std::make_shared<NullBackend>());
}

void Log::trace(std::string_view message, std::string_view function, std::string_view file, int line)
{
    // Tested here too because this form can be called directly. Relaxed order is enough: the flag
    // guards no other data.
    if (traceEnabled.load(std::memory_order_relaxed)) {
        log(bracketed(message, function, line), fileToCategory(file), ErrorLevel::trace);
    }
}

void Log::debug(std::string_view message, std::string_view function, std::string_view file, int line)
{
    if (debugEnabled.load(std::memory_order_relaxed)) {
        log(bracketed(message, function, line), fileToCategory(file), ErrorLevel::debug);
    }
}

void Log::warning(std::string_view message, const ErrorValue& error, std::string_view function,
                  std::string_view file, int line)
{
    log(bracketed(message, function, line), fileToCategory(file), ErrorLevel::warn, error);
}

void Log::error(std::string_view message, const ErrorValue& error, std::string_view function,
                std::string_view file, int line)
{
    log(bracketed(message, function, line), fileToCategory(file), ErrorLevel::error, error);
}

void Log::log(const std::string& message, const std::string& category, ErrorLevel level,
              const ErrorValue& error)
{
    // The temporary shared_ptr keeps the backend alive until the call returns, even if another
    // thread replaces it meanwhile.
    backend()->log(message, category, level, error);
}

std::string Log::fileToCategory(std::string_view file)
{
    // "a/b/Log.cpp" gives "Log.cpp"; a path without a slash is kept whole.
    auto slash = file.rfind('/');
    return std::string(slash == std::string_view::npos ? file : file.substr(slash + 1));
}

std::string Log::functionName(const SourceLocation& loc)
{
    return shortFunctionName(loc.function_name());
}

std::string Log::shortFunctionName(std::string_view signature)
{
    // Find the parameter list's opening parenthesis at template depth 0,
    // then take the identifier just before it.
    int depth = 0;
    std::size_t open = std::string_view::npos;
    for (std::size_t i = 0; i < signature.size(); ++i) {
        char c = signature[i];
        // Counting angle brackets skips parentheses inside template arguments: in
        // "std::function<void()> A::make()" the one after "void" is at depth 1, so the one after
        // "make" is found.
        if (c == '<') {
            ++depth;
        } else if (c == '>') {
            --depth;
        } else if (c == '(' && depth == 0) {
            open = i;
            break;
        }
    }
    // A bare name without a parameter list comes back unchanged, with no "()" added.
    if (open == std::string_view::npos) {
        return std::string(signature);
    }
    std::size_t start = open;
    // Walks back over identifier characters and '~'. For "void A::run(int)" open is 11 and start
    // stops at 8, after the colon, which leaves "run".
    while (start > 0) {
        char c = signature[start - 1];
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '~') {
            --start;
        } else {
            break;
        }
    }
    // With no identifier before the parenthesis, as in "operator+(", everything up to it is kept.
    if (start == open) {
        return std::string(signature.substr(0, open)) + "()";
    }
    return std::string(signature.substr(start, open - start)) + "()";
}

} // namespace Halvik
