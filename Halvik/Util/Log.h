#pragma once
// Halvik::Log: the utility library's static logger. Every line goes to one
// replaceable backend (the system log by default; the bridge library routes
// it into the core's log channels). Safe to call from any thread.

#include "Halvik/Util/BaseError.h"

#include <atomic>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Halvik {

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
// clang 14 (the fuzz build) lacks the builtin that libstdc++'s
// std::source_location needs; its older builtins give the same facts.
struct SourceLocation {
    static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                            const char* function = __builtin_FUNCTION(),
                                            unsigned line = __builtin_LINE()) noexcept
    {
        return SourceLocation{file, function, line};
    }
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr const char* function_name() const noexcept { return function_; }
    constexpr unsigned line() const noexcept { return line_; }
    constexpr unsigned column() const noexcept { return 0; }

    const char* file_;
    const char* function_;
    unsigned line_;
};
#endif

class ErrorLevel {
public:
    constexpr explicit ErrorLevel(int raw) : raw_(raw) {}
    constexpr int rawValue() const { return raw_; }
    std::string description() const;

    friend constexpr bool operator==(ErrorLevel a, ErrorLevel b) { return a.raw_ == b.raw_; }
    friend constexpr bool operator!=(ErrorLevel a, ErrorLevel b) { return a.raw_ != b.raw_; }

    static const ErrorLevel trace;
    static const ErrorLevel debug;
    static const ErrorLevel warn;
    static const ErrorLevel error;
    static const ErrorLevel fatal;

private:
    int raw_;
};

inline constexpr ErrorLevel ErrorLevel::trace{0};
inline constexpr ErrorLevel ErrorLevel::debug{1};
inline constexpr ErrorLevel ErrorLevel::warn{2};
inline constexpr ErrorLevel ErrorLevel::error{3};
inline constexpr ErrorLevel ErrorLevel::fatal{4};

// Receives every log line. Implementations accept calls from any thread.
class LogBackend {
public:
    virtual ~LogBackend() = default;
    virtual void log(const std::string& message, const std::string& category, ErrorLevel level,
                     const ErrorValue& error)
        = 0;
};

// Discards everything.
class NullBackend : public LogBackend {
public:
    void log(const std::string&, const std::string&, ErrorLevel, const ErrorValue&) override {}
};

class Log {
public:
    Log() = delete;

    static std::shared_ptr<LogBackend> backend();
    static void setBackend(std::shared_ptr<LogBackend> backend);

    static std::atomic<bool> traceEnabled;
    static std::atomic<bool> debugEnabled;

    // Explicit-location forms: function, file and line as the caller names them.
    static void trace(std::string_view message, std::string_view function, std::string_view file, int line);
    static void debug(std::string_view message, std::string_view function, std::string_view file, int line);
    static void warning(std::string_view message, const ErrorValue& error, std::string_view function,
                        std::string_view file, int line);
    static void error(std::string_view message, const ErrorValue& error, std::string_view function,
                      std::string_view file, int line);

    // Caller-location forms. The message may be a text, a callable that
    // returns one (only called when the level is enabled), or an object that
    // is logged by its printed description (description(), or the number).
    template <class M>
    static void trace(M&& message, SourceLocation loc = SourceLocation::current())
    {
        if (traceEnabled.load(std::memory_order_relaxed)) {
            trace(text(std::forward<M>(message)), functionName(loc), loc.file_name(), int(loc.line()));
        }
    }
    template <class M>
    static void debug(M&& message, SourceLocation loc = SourceLocation::current())
    {
        if (debugEnabled.load(std::memory_order_relaxed)) {
            debug(text(std::forward<M>(message)), functionName(loc), loc.file_name(), int(loc.line()));
        }
    }
    static void warning(std::string_view message, const ErrorValue& error = nullptr,
                        SourceLocation loc = SourceLocation::current())
    {
        warning(message, error, functionName(loc), loc.file_name(), int(loc.line()));
    }
    static void error(std::string_view message, const ErrorValue& error = nullptr,
                      SourceLocation loc = SourceLocation::current())
    {
        Log::error(message, error, functionName(loc), loc.file_name(), int(loc.line()));
    }

    // Hands the values unchanged to the backend.
    static void log(const std::string& message, const std::string& category, ErrorLevel level,
                    const ErrorValue& error = nullptr);

    // The last component of a "/"-separated path.
    static std::string fileToCategory(std::string_view file);
    // "name()" from a compiler function signature ("void A::run(int)" -> "run()").
    static std::string functionName(const SourceLocation& loc);
    static std::string shortFunctionName(std::string_view signature);

private:
    static std::string text(std::string_view s) { return std::string(s); }
    static std::string text(const std::string& s) { return s; }
    static std::string text(const char* s) { return s; }
    template <class F>
        requires std::is_invocable_r_v<std::string, F>
    static std::string text(F&& f)
    {
        return std::forward<F>(f)();
    }
    template <class O>
        requires requires(const O& o) {
            { o.description() } -> std::convertible_to<std::string>;
        }
    static std::string text(const O& object)
    {
        return object.description();
    }
    template <class N>
        requires std::is_arithmetic_v<N>
    static std::string text(N number)
    {
        if constexpr (std::is_same_v<N, bool>) {
            return number ? "true" : "false";
        } else {
            return std::to_string(number);
        }
    }
};

} // namespace Halvik
