// Editable documents across crashes: a child process saves an edit to a
// checked-out copy and is ended at its Nth file write, rename or delete
// while the edit is taken into the upload queue, for N = 1, 2, ... until a
// run completes. A restart on the same folder recovers the document and
// runs the upload phase against the loopback server: an edit that reached
// the copy reaches the server as exactly one new version, whether the crash
// came before its upload item existed (the edit index must not record it as
// sent then), between the item and the record, or after both. Which of
// these a crash point falls in is read from what the killed child left on
// disk, before the restart can change it.

#include "TestSupport/ChildProcess.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/Loopback/FileDownloadModel.h"
#include "TestSupport/Loopback/LoopbackServer.h"
#include "TestSupport/Loopback/SecurityPolicyModel.h"
#include "TestSupport/Loopback/UploadModel.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = boost::filesystem;
using namespace VelmorTest;

const std::string kEditCrashPassword = "Harbour-Edit-41";
const std::string kEditCrashContent = "Quarter one: 120\n";

struct EditCrashOutput {
    int exitCode = -1;
    bool saved = false;
    bool done = false;
    bool sent = false;
    int queuedAtStart = -1;
    int left = -1;
    std::string recorded;
    std::string copy;
    std::string all;
};

// What a run left below its data folder: whether an upload record is in the
// queue (a record is moved into place whole, after its copy) and the hash
// the edit index holds for the document.
struct EditCrashLeftOnDisk {
    bool uploadRecord = false;
    std::string recorded;
};

EditCrashLeftOnDisk editCrashLeftOnDisk(const fs::path& data)
{
    EditCrashLeftOnDisk left;
    for (fs::recursive_directory_iterator it(data), end; it != end; ++it) {
        const fs::path& path = it->path();
        const fs::path parent = path.parent_path();
        if (parent.filename() == "Items" && parent.parent_path().filename() == "UploadQueue"
            && fs::is_regular_file(path)) {
            left.uploadRecord = true;
        } else if (path.filename() == "index.json" && parent.filename() == "WorkingFolder") {
            const JsonWrapperPtr root = JsonWrapper::parse(readFile(path));
            const auto entries = root ? root->getArrayOfObjects("nodes") : std::vector<JsonWrapperPtr>();
            left.recorded = entries.size() == 1 ? entries[0]->getString("ancestorHash") : std::string();
        }
    }
    return left;
}

EditCrashOutput runEditCrashChild(const LoopbackServer& server, const fs::path& root, const std::string& mode,
                                  long crashAt)
{
    ChildProcessOptions options;
    options.environment = {"XDG_DATA_HOME=" + (root / "data").string(), "XDG_CONFIG_HOME=" + (root / "config").string(),
                           "EDIT_CRASH_AT=" + std::to_string(crashAt)};
    options.errorFile = (root / ("stderr-" + mode)).string();
    const ChildProcessRun child = runChildProcess(
        {programBeside(VELMOR_EDIT_CRASH_CHILD), server.url(), server.anchorFile().string(), kEditCrashPassword, mode},
        options);
    EditCrashOutput output;
    output.exitCode = child.exitCode;
    for (const std::string& line : child.lines) {
        output.all += line + "\n";
        if (line == "saved") {
            output.saved = true;
        } else if (line == "done") {
            output.done = true;
        } else if (line == "sent") {
            output.sent = true;
        } else if (line.rfind("queued at start ", 0) == 0) {
            output.queuedAtStart = std::stoi(line.substr(16));
        } else if (line.rfind("left ", 0) == 0) {
            output.left = std::stoi(line.substr(5));
        } else if (line.rfind("recorded ", 0) == 0) {
            output.recorded = line.substr(9);
        } else if (line.rfind("copy ", 0) == 0) {
            output.copy = line.substr(5);
        }
    }
    return output;
}

class EditCrashTest : public ::testing::Test {
protected:
    EditCrashTest()
    {
        model.addUser("alice", kEditCrashPassword);
        files.setDocument(801, kEditCrashContent);
        policy.setMember("allowOpenIn", "true");
    }

    TempDir scratch;
    LoopbackServer server{scratch.path()};
    DeviceApiModel model{server};
    FileDownloadModel files{server, model};
    SecurityPolicyModel policy{server, model};
};

} // namespace

TEST_F(EditCrashTest, AnEditSavedBeforeACrashIsSentByTheNextStart)
{
    const std::string edited = kEditCrashContent + "Quarter two: 135\n";
    // As the child prints texts: newlines as "|".
    const std::string originalLine = "Quarter one: 120|";
    const std::string editedLine = "Quarter one: 120|Quarter two: 135|";
    const std::string originalHash = UploadModel::sha1Hex(kEditCrashContent);
    const std::string editedHash = UploadModel::sha1Hex(edited);
    std::map<std::string, int> crashPoints;
    bool completed = false;
    for (long crashAt = 1; !completed; ++crashAt) {
        SCOPED_TRACE("crash at operation " + std::to_string(crashAt));
        ASSERT_LT(crashAt, 300) << "the child never completed";
        // A fresh server document and folder for each crash point.
        UploadModel uploads(server, model);
        uploads.addDocument(801, 40, "Quarterly figures.txt", kEditCrashContent);
        TempDir root;
        const EditCrashOutput run = runEditCrashChild(server, root.path(), "run", crashAt);
        completed = run.done;
        if (!completed) {
            ASSERT_EQ(run.exitCode, 77) << run.all << readFile(root.path() / "stderr-run");
        }
        const EditCrashLeftOnDisk left = editCrashLeftOnDisk(root.path() / "data");
        const EditCrashOutput check = runEditCrashChild(server, root.path(), "check", 0);
        ASSERT_EQ(check.exitCode, 0) << check.all << readFile(root.path() / "stderr-check");
        const std::string context = "after " + run.all + "(left " + (left.uploadRecord ? "an" : "no")
                                    + " upload record, recorded " + left.recorded + ") then " + check.all;
        std::vector<std::string> versions;
        for (const UploadModel::Document& document : uploads.documents()) {
            for (const UploadModel::Version& version : document.versions) {
                versions.push_back(version.bytes);
            }
        }
        EXPECT_TRUE(check.sent) << context;
        EXPECT_EQ(check.left, 0) << "an upload item was left behind " << context;
        if (run.saved) {
            EXPECT_EQ(check.copy, editedLine) << "a finished save was undone " << context;
        }

        if (check.copy == originalLine) {
            // The append never reached the copy: nothing to send.
            ++crashPoints["before the save reached the copy"];
            EXPECT_FALSE(left.uploadRecord) << context;
            EXPECT_EQ(left.recorded, originalHash) << context;
            EXPECT_EQ(check.recorded, originalHash) << context;
            EXPECT_EQ(check.queuedAtStart, 0) << context;
            EXPECT_EQ(versions, std::vector<std::string>{kEditCrashContent}) << context;
            continue;
        }
        ASSERT_EQ(check.copy, editedLine) << context;
        if (!left.uploadRecord) {
            // No upload item yet: the edit must not be recorded as sent,
            // so the restart finds it changed and queues it.
            ++crashPoints["before the upload item was on disk"];
            EXPECT_EQ(left.recorded, originalHash) << "recorded as sent without an upload item " << context;
        } else if (left.recorded == originalHash) {
            // Queued, not yet recorded: the restart sends that item and
            // queues no second one (it would meet the first as a conflict).
            ++crashPoints["between the upload item and the record"];
        } else {
            EXPECT_EQ(left.recorded, editedHash) << context;
            ++crashPoints["after the record"];
        }
        EXPECT_EQ(versions, (std::vector<std::string>{kEditCrashContent, edited}))
            << "the edit did not reach the server as one new version " << context;
    }
    // Every window was crossed by some crash point (the last, uncrashed run
    // is the one after the record).
    EXPECT_GT(crashPoints["before the save reached the copy"], 0);
    EXPECT_GT(crashPoints["before the upload item was on disk"], 0);
    EXPECT_GT(crashPoints["between the upload item and the record"], 0);
    EXPECT_GT(crashPoints["after the record"], 0);
    for (const auto& [window, count] : crashPoints) {
        std::printf("%s: %d crash point(s)\n", window.c_str(), count);
    }
}
