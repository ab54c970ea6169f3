/*
 * Checks that failed assertions are logged on the channel ASSERT_FAILED and what follows:
 * dereferencing a null boost::shared_ptr throws, while ZYR_ASSERT and BOOST_ASSERT_MSG let the
 * code go on. The CoreLogCapture at the start of a test collects the lines its assertions cause.
 * Debugger detection is tried in a forked child, so that the test process itself is not traced.
 */
#include "Ostrum/Debug/Assert.h"
#include "Ostrum/Debug/Break.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/ExceptionBase.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(Assert, NullSharedPointerDereferenceLogsAndThrows)
{
    VelmorTest::CoreLogCapture capture;
    boost::shared_ptr<int> empty;
    EXPECT_THROW((void)*empty, Zyr::NullPointerException);
    auto lines = capture.onChannel("ASSERT_FAILED");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "ERROR");
    // rfind from position 0 can match only at the start, so this tests a prefix and leaves the
    // line number after it open.
    EXPECT_EQ(lines[0].message.rfind("in shared_ptr.hpp:", 0), 0u) << lines[0].message;
    // The newline and "px != 0" make the 8 characters compared.
    EXPECT_EQ(lines[0].message.substr(lines[0].message.size() - 8), "\npx != 0");
}

TEST(Assert, NullPointerExceptionReachesTheNearestBoundary)
{
    VelmorTest::CoreLogCapture capture;
    boost::shared_ptr<std::string> empty;
    try {
        (void)empty->size();
    } catch (...) {
        ZYR_LOG_EXCEPTION("Boundary", "Unexpected exception in task");
    }
    auto lines = capture.onChannel("Boundary");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].message.find("Zyr::NullPointerException"), std::string::npos) << lines[0].message;
}

TEST(Assert, FailedCheckLogsTheValueAndGoesOn)
{
    VelmorTest::CoreLogCapture capture;
    const bool Singleton_constructing = true;
    bool reached = false;
    ZYR_ASSERT(!Singleton_constructing);
    reached = true;
    // A check that holds logs nothing, so the count below stays at 1.
    ZYR_ASSERT(reached);
    EXPECT_TRUE(reached);

    auto lines = capture.onChannel("ASSERT_FAILED");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message.rfind("in AssertTests.cpp:", 0), 0u) << lines[0].message;
    // The 0 is the value of the whole negated expression; the variable itself is true.
    const std::string tail = "\n!Singleton_constructing (0)";
    EXPECT_EQ(lines[0].message.substr(lines[0].message.size() - tail.size()), tail);
}

TEST(Assert, FailedCheckWithMessageLogsAndReturnsWithoutDebugger)
{
    VelmorTest::CoreLogCapture capture;
    ASSERT_FALSE(Zyr::IsDebugging());
    const int count = 3;
    BOOST_ASSERT_MSG(count == 0, "queue must be empty");
    auto lines = capture.onChannel("ASSERT_FAILED");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].message.find(" \"queue must be empty\"\ncount == 0"), std::string::npos)
        << lines[0].message;
}

TEST(Assert, TracedProcessIsSeenAsDebugged)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports by exit code: 0 for tracing noticed, 1 for not noticed, 2 for tracing
    // refused, which skips the test. _exit leaves out the exit handlers and buffered output
    // inherited from the parent.
    if (child == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            ::_exit(2);
        }
        ::_exit(Zyr::detail::IsDebugging() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) {
        GTEST_SKIP() << "tracing is not permitted here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(Zyr::detail::IsDebugging());
}

TEST(Assert, SharedPointerAndOptionalTextChecksPrintTheirValue)
{
    VelmorTest::CoreLogCapture capture;
    const boost::shared_ptr<int> empty;
    const boost::optional<std::string> noText;
    ZYR_ASSERT(empty);
    ZYR_ASSERT(noText);
    // This one holds a value and passes, hence two lines and not three.
    ZYR_ASSERT(boost::optional<std::string>("set"));

    auto lines = capture.onChannel("ASSERT_FAILED");
    ASSERT_EQ(lines.size(), 2u);
    const std::string pointerTail = "\nempty (0)";
    const std::string optionalTail = "\nnoText (--)";
    EXPECT_EQ(lines[0].message.substr(lines[0].message.size() - pointerTail.size()), pointerTail);
    EXPECT_EQ(lines[1].message.substr(lines[1].message.size() - optionalTail.size()), optionalTail);
}
