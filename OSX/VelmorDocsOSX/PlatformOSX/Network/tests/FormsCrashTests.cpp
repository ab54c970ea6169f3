// The forms source across crashes: a child process saves v1, saves v2 and
// submits v3 for one form instance and is ended at its Nth file write,
// rename or delete, for N = 1, 2, ... until a run completes. A restart on
// the same folder then loads the instance: it gets the text of the last
// call that returned or of the one under way, never a torn or older one, and
// a submit that returned has its item in the upload queue. A save that the
// file size limit stops fails to its caller and leaves the previous text.

#include "TestSupport/ChildProcess.h"
#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/Loopback/LoopbackServer.h"
#include "TestSupport/Loopback/SyncLibrariesModel.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = boost::filesystem;
using namespace VelmorTest;

const std::string kFormsCrashPassword = "Lantern-Form-77";

struct FormsCrashOutput {
    int exitCode = -1;
    std::optional<std::string> started;  // the call under way
    std::optional<std::string> returned; // the last call that returned
    std::optional<std::string> loaded;
    std::optional<std::string> queued; // "<folder> <text>" of the upload item, or "none"
    bool done = false;
    bool threw = false;
    std::string all;
};

FormsCrashOutput runFormsCrashChild(const LoopbackServer& server, const fs::path& root, const std::string& mode,
                                    long crashAt)
{
    ChildProcessOptions options;
    options.environment = {"XDG_DATA_HOME=" + (root / "data").string(), "XDG_CONFIG_HOME=" + (root / "config").string(),
                           "FORMS_CRASH_AT=" + std::to_string(crashAt)};
    options.errorFile = (root / ("stderr-" + mode)).string();
    const ChildProcessRun child = runChildProcess(
        {programBeside(VELMOR_FORMS_CRASH_CHILD), server.url(), server.anchorFile().string(), kFormsCrashPassword, mode},
        options);
    FormsCrashOutput output;
    output.exitCode = child.exitCode;
    // The text each call writes.
    const std::map<std::string, std::string> texts{{"save v1", "v1"}, {"save v2", "v2"}, {"submit v3", "v3"}};
    for (const std::string& line : child.lines) {
        output.all += line + "\n";
        if (line.rfind("start ", 0) == 0) {
            output.started = texts.at(line.substr(6));
        } else if (line.rfind("returned ", 0) == 0) {
            output.returned = texts.at(line.substr(9));
            output.started.reset();
        } else if (line.rfind("loaded ", 0) == 0) {
            output.loaded = line.substr(7);
        } else if (line.rfind("queued ", 0) == 0) {
            output.queued = line.substr(7);
        } else if (line == "done") {
            output.done = true;
        } else if (line == "threw") {
            output.threw = true;
        }
    }
    return output;
}

class FormsCrashTest : public ::testing::Test {
protected:
    FormsCrashTest()
    {
        model.addUser("alice", kFormsCrashPassword);
        nlohmann::json record = nlohmann::json::parse(SyncLibrariesModel::record(7, "Forms 7", {}, "FORM"));
        record["formsConfiguration"] = {{"formSubmissionFolderId", 88}};
        libraries.setLibrary(record.dump());
        libraries.setSynced({7});
    }

    TempDir scratch;
    LoopbackServer server{scratch.path()};
    DeviceApiModel model{server};
    SyncLibrariesModel libraries{server, model};
};

} // namespace

TEST_F(FormsCrashTest, ARestartLoadsTheLastReturnedOrTheInterruptedTextNeverATornOrOlderOne)
{
    bool completed = false;
    for (long crashAt = 1; !completed; ++crashAt) {
        SCOPED_TRACE("crash at operation " + std::to_string(crashAt));
        ASSERT_LT(crashAt, 300) << "the child never completed";
        TempDir root;
        const FormsCrashOutput run = runFormsCrashChild(server, root.path(), "run", crashAt);
        completed = run.done;
        if (!completed) {
            ASSERT_EQ(run.exitCode, 77) << run.all << readFile(root.path() / "stderr-run");
        }
        const FormsCrashOutput check = runFormsCrashChild(server, root.path(), "check", 0);
        ASSERT_EQ(check.exitCode, 0) << check.all << readFile(root.path() / "stderr-check");
        ASSERT_TRUE(check.loaded) << check.all;

        std::set<std::string> allowed;
        if (run.returned) {
            allowed.insert(*run.returned);
        } else {
            // Nothing returned: the instance may not be known yet, or be a
            // new one without data.
            allowed.insert("none");
            allowed.insert("");
        }
        if (run.started) {
            allowed.insert(*run.started);
        }
        EXPECT_EQ(allowed.count(*check.loaded), 1u) << "loaded '" << *check.loaded << "' after " << run.all;

        // The upload item: there once the submit returned, whole if the
        // submit was under way, absent before it began.
        ASSERT_TRUE(check.queued) << check.all;
        const std::string submitted = "88 v3";
        if (run.returned == std::optional<std::string>("v3")) {
            EXPECT_EQ(*check.queued, submitted) << "after " << run.all << "then " << check.all;
        } else if (run.started == std::optional<std::string>("v3")) {
            EXPECT_TRUE(*check.queued == "none" || *check.queued == submitted)
                << "queued '" << *check.queued << "' after " << run.all << "then " << check.all;
        } else {
            EXPECT_EQ(*check.queued, "none") << "after " << run.all << "then " << check.all;
        }
    }
}

TEST_F(FormsCrashTest, ASaveStoppedByTheFileSizeLimitFailsAndLeavesThePreviousText)
{
    TempDir root;
    const FormsCrashOutput run = runFormsCrashChild(server, root.path(), "limit", 0);
    ASSERT_EQ(run.exitCode, 0) << run.all << readFile(root.path() / "stderr-limit");
    EXPECT_TRUE(run.threw) << run.all;
    EXPECT_EQ(run.loaded, std::optional<std::string>("v1")) << run.all;
}
