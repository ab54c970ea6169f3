// The desktop's opener as the program runs it: a recording xdg-open first
// on PATH receives the address as exactly one argument, whatever shell
// characters it holds, and the launcher's promise gives the program's exit
// status.

#include "Pontrel/Managers/WorkspaceOpener.h"

#include "Halvik/Platform/ProcessLauncher.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;

class WorkspaceOpenerTest : public ::testing::Test {
protected:
    WorkspaceOpenerTest() : oldPath_(std::getenv("PATH") ? std::getenv("PATH") : "") {}
    ~WorkspaceOpenerTest() override { ::setenv("PATH", oldPath_.c_str(), 1); }

    // An xdg-open that writes its argument count and each argument on a
    // line of its own, then exits with the status.
    void installRecordingOpener(int status)
    {
        const auto script = bin / "xdg-open";
        VelmorTest::writeFile(script, "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '"
                                          + (bin / "args").string() + "'\nexit " + std::to_string(status) + "\n");
        boost::filesystem::permissions(script, boost::filesystem::owner_all);
        ::setenv("PATH", (bin.str() + ":" + oldPath_).c_str(), 1);
    }

    // The promise's value, waited for.
    static std::optional<int> statusOf(const Halvik::PromisePtr<int>& started)
    {
        EXPECT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return !started->pending(); }, 30s));
        return started->value();
    }

    VelmorTest::TempDir bin;

private:
    const std::string oldPath_;
};

} // namespace

TEST_F(WorkspaceOpenerTest, TheAddressIsOneArgumentOfXdgOpenAndThePromiseGivesItsExitStatus)
{
    const std::string url = "https://127.0.0.1:4431/pkg?a=1&b=$(id)";
    for (const int status : {0, 3}) {
        SCOPED_TRACE(status);
        installRecordingOpener(status);
        const auto started = Pontrel::WorkspaceOpener::make()->openURL(url);
        EXPECT_EQ(statusOf(started), std::optional<int>(status));
        EXPECT_EQ(VelmorTest::readFile(bin / "args"), "1\n" + url + "\n");
    }
}

TEST_F(WorkspaceOpenerTest, AProgramThatCannotBeStartedIsRejectedOnReturn)
{
    ::setenv("PATH", bin.str().c_str(), 1);
    const auto started = Halvik::ProcessLauncher::shared()->launch({"velmordocs-no-such-program"});
    EXPECT_TRUE(started->rejected()) << "known before the call returns";
    started->failed([](const Halvik::ErrorValue&) {});
    const auto nothing = Halvik::ProcessLauncher::shared()->launch({});
    EXPECT_TRUE(nothing->rejected());
    nothing->failed([](const Halvik::ErrorValue&) {});
}
