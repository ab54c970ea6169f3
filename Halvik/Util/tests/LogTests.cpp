/*
 * Logs through the static Log functions while a HalvikLogCapture is alive, then reads what arrived
 * from capture.lines(). The capture has to exist before the first log call, and the trace switch
 * and the backend are static state that one test can leave behind for the next. Later tests need
 * no capture: they check the text that NSLogBackend builds for an entry and the descriptions that
 * BaseError and its subclasses give of themselves.
 */
#include "Halvik/Util/Log.h"
#include "Halvik/iOS/PlatformIOS/NSLogBackend.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

using namespace Halvik;

namespace {
// A named home of its own: the promises' PromiseError is in scope too when
// this file shares a translation unit with one that includes it.
namespace LogTestErrors {
// Adds nothing but its own name to BaseError, and that name is what the debug description must
// show.
class PromiseError : public BaseError {
public:
    using BaseError::BaseError;
};
} // namespace LogTestErrors
} // namespace

TEST(Log, DefaultsPassDebugButNotTrace)
{
    VelmorTest::HalvikLogCapture capture;
    Log::debug("visible");
    Log::trace("hidden");
    bool called = false;
    // The callable form defers building the text, so the flag shows whether a disabled level ran
    // it.
    Log::trace([&] {
        called = true;
        return std::string("lazy");
    });
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, ErrorLevel::debug);
    EXPECT_FALSE(called) << "a disabled level must not build its text";
}

TEST(Log, TraceOfAnObjectLogsItsPrintedDescription)
{
    VelmorTest::HalvikLogCapture capture;
    Log::traceEnabled = true;
    // The argument here is the object to print, not the level to log at: the line arrives at trace
    // level with the text WARN.
    Log::trace(ErrorLevel::warn);
    Log::trace(BaseError("described"));
    Log::trace(42);
    Log::trace(true);
    // The flag is static and outlives this test, so it is cleared here. The call after it must
    // leave no line, which is why four lines are expected from five calls.
    Log::traceEnabled = false;
    Log::trace(ErrorLevel::fatal);
    const char* expected[] = {"WARN", "described", "42", "true"};
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[i].level, ErrorLevel::trace);
        // The text follows a "[function:line] " prefix. In "[run():42] msg" the bracket is found
        // at 9, so the text starts at 11.
        auto bracket = lines[i].message.find("] ");
        ASSERT_NE(bracket, std::string::npos);
        EXPECT_EQ(lines[i].message.substr(bracket + 2), expected[i]);
    }
}

TEST(Log, WarningCarriesCategoryFunctionAndLine)
{
    VelmorTest::HalvikLogCapture capture;
    // Explicit location arguments replace the caller's own. The category is the last path
    // component, "Thing.ext" out of "a/b/Thing.ext".
    Log::warning("msg", nullptr, "run()", "a/b/Thing.ext", 42);
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].category, "Thing.ext");
    EXPECT_EQ(lines[0].message, "[run():42] msg");
    EXPECT_EQ(lines[0].level, ErrorLevel::warn);
}

TEST(Log, CallerLocationNamesTheFunctionAndFile)
{
    VelmorTest::HalvikLogCapture capture;
    Log::error("boom");
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].category, "LogTests.cpp");
    // Searching backwards from position 0 can only hit at 0, so this is a prefix test. TestBody is
    // the method that the TEST macro defines; the line number is left open so that edits above do
    // not break the test.
    EXPECT_EQ(lines[0].message.rfind("[TestBody():", 0), 0u) << lines[0].message;
}

TEST(Log, ShortFunctionNames)
{
    // Return type, qualifiers and parameters go. The map case has a space inside its template
    // arguments and a "::" inside its parameters, and neither may be taken for the place to cut.
    const std::pair<const char*, const char*> cases[] = {
        {"void run()", "run()"},
        {"void Halvik::A::run(int, std::string)", "run()"},
        {"std::map<int, int> ns::g(std::vector<int>)", "g()"},
        {"ns::Thing::~Thing()", "~Thing()"},
        {"noparens", "noparens"},
    };
    for (auto& [sig, expected] : cases) {
        EXPECT_EQ(Log::shortFunctionName(sig), expected) << sig;
    }
}

TEST(Log, ErrorLevelDescriptions)
{
    EXPECT_EQ(ErrorLevel(0).description(), "TRACE");
    EXPECT_EQ(ErrorLevel(2).description(), "WARN");
    EXPECT_EQ(ErrorLevel(4).description(), "FATAL");
    // A value outside the five named levels is still allowed; it prints as UNKNOWN and equals none
    // of them.
    ErrorLevel odd(9);
    EXPECT_EQ(odd.description(), "UNKNOWN");
    for (auto named : {ErrorLevel::trace, ErrorLevel::debug, ErrorLevel::warn, ErrorLevel::error, ErrorLevel::fatal}) {
        EXPECT_NE(odd, named);
    }
}

TEST(Log, NullBackendSilencesEverything)
{
    VelmorTest::HalvikLogCapture capture;
    // Takes the place of the backend the capture listens on, so even errors leave its list empty.
    Log::setBackend(std::make_shared<NullBackend>());
    Log::error("nothing");
    Log::warning("nothing");
    EXPECT_TRUE(capture.lines().empty());
}

TEST(NSLogBackend, EntryTexts)
{
    // Debug and trace carry no symbol, warn gets a warning sign, error and fatal a double
    // exclamation mark. The "%s" in the last message must come out as it went in, never read as a
    // format.
    EXPECT_EQ(NSLogBackend::entryText("m", "c", ErrorLevel::debug, nullptr), "DEBUG : c : m");
    EXPECT_EQ(NSLogBackend::entryText("m", "c", ErrorLevel::trace, nullptr), "TRACE : c : m");
    EXPECT_EQ(NSLogBackend::entryText("m", "c", ErrorLevel::warn, nullptr), "\u26A0\uFE0FWARN : c : m");
    EXPECT_EQ(NSLogBackend::entryText("m", "c", ErrorLevel::fatal, nullptr), "\u203C\uFE0FFATAL : c : m");
    EXPECT_EQ(NSLogBackend::entryText("100%s done", "c", ErrorLevel::error,
                                      std::make_exception_ptr(BaseError("bad"))),
              "\u203C\uFE0FERROR : c : 100%s done : BaseError( message=bad, cause=none )");
}

TEST(BaseError, Descriptions)
{
    // Without a message the description falls back to the type name.
    BaseError plain;
    EXPECT_EQ(plain.description(), "BaseError");
    EXPECT_EQ(plain.debugDescription(), "BaseError( message=none, cause=none )");

    // The type name is printed without its enclosing namespaces.
    LogTestErrors::PromiseError timeout("timeout");
    EXPECT_EQ(timeout.description(), "timeout");
    EXPECT_EQ(timeout.debugDescription(), "PromiseError( message=timeout, cause=none )");

    // A cause is printed with its own debug description, nested inside the outer one.
    LogTestErrors::PromiseError withCause(std::nullopt, std::make_exception_ptr(BaseError("inner")));
    EXPECT_EQ(withCause.debugDescription(),
              "PromiseError( message=none, cause=BaseError( message=inner, cause=none ) )");
}

TEST(BaseError, MessageOfForeignErrorIsAbsent)
{
    // A runtime_error does have a text, but only errors of the BaseError family give up a message
    // or cause here.
    auto foreign = std::make_exception_ptr(std::runtime_error("x"));
    EXPECT_FALSE(errorMessage(foreign).has_value());
    EXPECT_FALSE(errorCause(foreign));
    EXPECT_EQ(errorMessage(std::make_exception_ptr(BaseError("m"))), std::optional<std::string>("m"));
}
