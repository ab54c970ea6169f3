// The upload queue across crashes: a child process queues new versions of
// three server documents and one new document and uploads them to the
// loopback server, over its session's real data store with device
// encryption on, and is ended at its Nth file write, rename or delete,
// for N = 1, 2, ... until a run completes. After each crash the child runs
// again on the same folder and finishes the uploads: every document whose
// enqueue returned is on the server, each new version exactly once, and no
// record, copy or upload body is left.

#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/Loopback/LoopbackServer.h"
#include "TestSupport/Loopback/UploadModel.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>


#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = boost::filesystem;

struct UploadCrashRun {
    int exitCode = -1;
    fs::path store;
    std::set<std::string> enqueued;
    bool done = false;
    std::string problem;
};

UploadCrashRun runUploadCrashChild(const VelmorTest::LoopbackServer& server, const fs::path& root, bool enqueue,
                                   long crashAt)
{
    const VelmorTest::ChildProcessRun child = VelmorTest::runChildProcess(
        {VelmorTest::programBeside(VELMOR_UPLOAD_CRASH_CHILD), server.url(), server.anchorFile().string(),
         (root / "scratch").string(), enqueue ? "enqueue" : "resume"},
        {"XDG_DATA_HOME=" + (root / "data").string(), "XDG_CONFIG_HOME=" + (root / "config").string(),
         "UPLOAD_CRASH_AT=" + std::to_string(crashAt)});
    UploadCrashRun run;
    run.exitCode = child.exitCode;
    for (const std::string& line : child.lines) {
        if (line.rfind("store ", 0) == 0) {
            run.store = line.substr(6);
        } else if (line.rfind("enqueued ", 0) == 0) {
            run.enqueued.insert(line.substr(9));
        } else if (line.rfind("no session", 0) == 0) {
            run.problem = line;
        } else if (line == "done") {
            run.done = true;
        }
    }
    return run;
}

std::size_t uploadCrashFilesBelow(const fs::path& folder)
{
    std::size_t count = 0;
    if (fs::is_directory(folder)) {
        for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
            count += fs::is_regular_file(it->path()) ? 1 : 0;
        }
    }
    return count;
}

} // namespace

TEST(UploadCrash, EveryQueuedDocumentReachesTheServerOnceWhereverTheProcessDies)
{
    VelmorTest::TempDir scratch;
    VelmorTest::LoopbackServer server{scratch.path()};
    VelmorTest::DeviceApiModel model{server};
    model.addUser("alice", "Crash-Lantern-21");

    bool completed = false;
    for (long crashAt = 1; !completed; ++crashAt) {
        SCOPED_TRACE("crash at operation " + std::to_string(crashAt));
        ASSERT_LT(crashAt, 400) << "the child never completed";
        // A fresh server state and folder for each crash point.
        VelmorTest::UploadModel uploads(server, model);
        for (std::int64_t id : {71, 72, 73}) {
            const std::string name = id == 71 ? "Alpha.txt" : id == 72 ? "Beta.txt" : "Gamma.txt";
            uploads.addDocument(id, 40, name, "old " + name);
        }
        VelmorTest::TempDir root;
        const UploadCrashRun crashed = runUploadCrashChild(server, root.path(), true, crashAt);
        completed = crashed.done;
        if (!completed) {
            ASSERT_EQ(crashed.exitCode, 77) << crashed.problem;
            // The restart finds every file as the crash left it, encrypted
            // with the same keys.
            const UploadCrashRun restarted = runUploadCrashChild(server, root.path(), false, 0);
            ASSERT_TRUE(restarted.done) << "exit " << restarted.exitCode << " " << restarted.problem;
        }

        for (const VelmorTest::UploadModel::Document& document : uploads.documents()) {
            std::size_t newVersions = 0;
            for (const VelmorTest::UploadModel::Version& version : document.versions) {
                newVersions += version.bytes == "new " + document.name ? 1 : 0;
            }
            if (crashed.enqueued.count(document.name) > 0) {
                EXPECT_GE(newVersions, 1u) << document.name << " never reached the server";
            }
            // A create caught in flight may be sent twice; an update never.
            if (document.id == 71 || document.id == 72 || document.id == 73) {
                EXPECT_LE(newVersions, 1u) << document.name << " updated twice";
            }
        }
        if (crashed.enqueued.count("Delta.txt") > 0) {
            std::size_t deltas = 0;
            for (const VelmorTest::UploadModel::Document& document : uploads.documents()) {
                deltas += document.name == "Delta.txt" ? 1 : 0;
            }
            EXPECT_GE(deltas, 1u);
        }
        ASSERT_FALSE(crashed.store.empty()) << crashed.problem;
        EXPECT_TRUE(fs::is_directory(crashed.store / "UploadQueue"));
        EXPECT_EQ(uploadCrashFilesBelow(crashed.store / "UploadQueue"), 0u);
        std::size_t bodies = 0;
        for (const char* home : {"data", "config"}) {
            if (!fs::is_directory(root.path() / home)) {
                continue;
            }
            for (fs::recursive_directory_iterator it(root.path() / home), end; it != end; ++it) {
                bodies += it->path().parent_path().filename() == "updateRequests" ? 1 : 0;
            }
        }
        EXPECT_EQ(bodies, 0u);
    }
}
