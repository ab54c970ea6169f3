/*
 * Checks the text that a caught exception leaves in the log. The tests throw an exception, report
 * it from inside the catch block, where it is still the current exception, and then read back what
 * the capture collected. The capture is made before the throw, so the report falls within its
 * lifetime. Two of the tests bring in further threads: one to put a time limit on a report that
 * meets a second exception, the other to write reports concurrently. The last few check
 * demangling, an exception passed as a log argument and the error flag without a report.
 */
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/DebugFormatters.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/Error.h"
#include "Ostrum/ExceptionBase.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

// Outside an anonymous namespace so that the executable exports the names
// and the stack lines can name them.
namespace ReportTest {

class LocalStorageException : public Zyr::ExceptionBase {
public:
    using ExceptionBase::ExceptionBase;
};
using StorePath = boost::error_info<struct LocalStorageTag, std::string>;

// Kept out of line so that the function has a stack frame of its own; inlined into a test, its
// name could be missing from the stack lines that the tests search.
[[gnu::noinline]] void failToOpenStore()
{
    BOOST_THROW_EXCEPTION(LocalStorageException("store is locked") << StorePath("/data/store"));
}

// Streaming this type throws, so turning the error information into text raises a second exception
// while the first is being reported.
struct Unprintable {};
std::ostream& operator<<(std::ostream&, const Unprintable&)
{
    throw std::runtime_error("cannot print the error information");
}
using UnprintableInfo = boost::error_info<struct UnprintableTag, Unprintable>;

} // namespace ReportTest

TEST(ExceptionReport, ReportNamesMessageLocationTypeInfoAndStack)
{
    VelmorTest::CoreLogCapture capture;
    try {
        ReportTest::failToOpenStore();
    } catch (...) {
        ZYR_LOG_EXCEPTION("Storage", "Unexpected exception opening the store");
    }
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    const auto& report = lines[0];
    EXPECT_EQ(report.level, "ERROR");
    EXPECT_EQ(report.channel, "Storage");
    // Searching backwards from position 0 can match only at the very start, so this is a
    // starts-with check: 0 on a match, npos otherwise.
    EXPECT_EQ(report.message.rfind("Unexpected exception opening the store\n"
                                   "Caught location:Ostrum/Debug/tests/ExceptionReportTests.cpp : ",
                                   0),
              0u)
        << report.message;
    EXPECT_NE(report.message.find("ReportTest::LocalStorageException"), std::string::npos) << report.message;
    EXPECT_NE(report.message.find("store is locked"), std::string::npos);
    EXPECT_NE(report.message.find("/data/store"), std::string::npos);
    // The match stops after "+0x" because the offset that follows depends on how the function was
    // compiled.
    EXPECT_NE(report.message.find("(ReportTest::failToOpenStore()+0x"), std::string::npos)
        << "a stack line names the throwing function:\n"
        << report.message;
}

TEST(ExceptionReport, EmptyMessageAndLocation)
{
    VelmorTest::CoreLogCapture capture;
    try {
        throw std::runtime_error("plain");
    } catch (...) {
        // An empty message is replaced by the default first line "Unexpected exception", and an
        // empty location leaves out the "Caught location:" line altogether.
        Zyr::logLastExceptionInfo("Plain", "", "");
    }
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message.rfind("Unexpected exception\n", 0), 0u);
    EXPECT_EQ(lines[0].message.find("Caught location:"), std::string::npos);
    EXPECT_NE(lines[0].message.find("std::runtime_error"), std::string::npos);
}

TEST(ExceptionReport, NonStandardExceptionGetsOnlyTheStack)
{
    VelmorTest::CoreLogCapture capture;
    try {
        throw 7;
    } catch (...) {
        // An int carries neither a message nor diagnostic information, so the stack is what
        // remains to report. It shows __cxa_throw, the C++ runtime function that a throw
        // expression calls.
        ZYR_LOG_EXCEPTION("Plain", "int thrown");
    }
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message.find("No diagnostic"), std::string::npos);
    EXPECT_NE(lines[0].message.find("__cxa_throw"), std::string::npos) << lines[0].message;
}

TEST(ExceptionReport, ChannelAtFatalDropsTheReport)
{
    VelmorTest::CoreLogCapture capture;
    // The macro logs at ERROR, which lies below FATAL. The threshold is not put back here, so the
    // test takes a channel name that the other tests in this file do not log to.
    Zyr::ChannelContainer::GetChannel("Muted")->SetThreshold(Zyr::Channel::FATAL);
    try {
        throw std::runtime_error("x");
    } catch (...) {
        ZYR_LOG_EXCEPTION("Muted", "dropped");
    }
    EXPECT_TRUE(capture.lines().empty());
}

TEST(ExceptionReport, AThrowInsideTheReportDoesNotHang)
{
    VelmorTest::CoreLogCapture capture;
    // The report runs on a thread of its own so that this one can stop waiting after 60 seconds.
    auto reporting = std::async(std::launch::async, [] {
        try {
            BOOST_THROW_EXCEPTION(ReportTest::LocalStorageException("outer")
                                  << ReportTest::UnprintableInfo(ReportTest::Unprintable{}));
        } catch (...) {
            ZYR_LOG_EXCEPTION("Storage", "Reporting an unprintable exception");
        }
    });
    if (reporting.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the report deadlocked";
        // Leaving the test normally would not help: the destructor of a future from std::async
        // waits for its task, so a stuck report would block here as well. _Exit ends the process
        // without running destructors.
        std::_Exit(1);
    }
    auto lines = capture.matching("Reporting an unprintable exception");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].message.find("outer"), std::string::npos) << lines[0].message;
}

TEST(ExceptionReport, ThrowsOnOtherThreadsWaitForTheReport)
{
    // Many threads throwing while reports are written: each report is whole.
    VelmorTest::CoreLogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 20; ++i) {
                try {
                    ReportTest::failToOpenStore();
                } catch (...) {
                    ZYR_LOG_EXCEPTION("Storage", "concurrent");
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    auto lines = capture.matching("concurrent");
    // 4 threads with 20 reports each make 80; a lost or split report would change the count or
    // fail the search below.
    ASSERT_EQ(lines.size(), 80u);
    for (const auto& line : lines) {
        EXPECT_NE(line.message.find("(ReportTest::failToOpenStore()+0x"), std::string::npos);
    }
}

TEST(ExceptionReport, Demangle)
{
    // The inputs cover a function, a built-in type code and a class; text that cannot be
    // demangled, the empty string included, gives "failed" instead of throwing.
    const std::pair<std::string, std::string> cases[] = {
        {"_ZN10ReportTest15failToOpenStoreEv", "ReportTest::failToOpenStore()"},
        {"i", "int"},
        {"St13runtime_error", "std::runtime_error"},
        {"not a mangled name", "failed"},
        {"", "failed"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(Zyr::demangle(in), out) << in;
    }
}

TEST(ExceptionReport, ExceptionAsLogArgumentShowsTypeAndWhat)
{
    VelmorTest::CoreLogCapture capture;
    ZYR_WARN("Formatting", "Request failed: {0}", std::runtime_error("boom"));
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].message.find("std::runtime_error"), std::string::npos) << lines[0].message;
    EXPECT_NE(lines[0].message.find("boom"), std::string::npos);
}

TEST(ExceptionReport, ErrorValueConvertsToItsFlag)
{
    // The conversion to bool is explicit, hence the casts.
    EXPECT_TRUE(bool(Zyr::Error(true)));
    EXPECT_FALSE(bool(Zyr::Error(false)));
}
