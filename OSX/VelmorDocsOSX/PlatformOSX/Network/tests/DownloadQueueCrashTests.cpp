// The download queue across crashes: a child process logs in to the
// loopback server and downloads 20 documents, four at a time; it is ended at
// its Nth file write, rename or delete in its data store, for N = 1, 2, ...
// on the same folders, until a run completes. Every data file ever seen
// holds the server's bytes, nothing is left behind at the end, and no
// document found verified at a start is fetched whole again. A second test
// kills (SIGKILL) a child downloading 200 documents in the middle of its
// stage and lets a new one finish.

#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/TransportTestSupport.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/Loopback/FileDownloadModel.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace VelmorTest;
namespace fs = boost::filesystem;

constexpr int kCrashDocuments = 20;
constexpr int kKillDocuments = 200;
const char* const kCrashPassword = "Harbor-Lantern-91";

struct DownloadChildRun {
    int exitCode = -1;
    std::map<int, std::string> files;  // at the start
    std::map<int, std::string> records;
    std::set<int> queued;
    std::map<int, std::string> finalFiles;
    int records_left = -1;
    int staged_left = -1;
    bool ready = false;
    bool done = false;
    bool killed = false;
};

class DownloadQueueCrashTest : public ::testing::Test, public TransportTest {
protected:
    DownloadQueueCrashTest()
    {
        model.addUser("alice", kCrashPassword);
        addDocuments(kCrashDocuments);
        // Paced bodies keep four downloads running side by side.
        files.setPace(512, std::chrono::milliseconds(1));
        fs::create_directories(root.path() / "data");
        fs::create_directories(root.path() / "config");
    }

    // Documents 1 to count on the server (1-20 KB, bytes from the id).
    void addDocuments(int count)
    {
        for (int id = 1; id <= count; ++id) {
            std::string bytes(1000 + 97 * id, '\0');
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                bytes[i] = static_cast<char>((i * 13 + id) % 251);
            }
            files.setDocument(id, bytes);
            hashes[id] = FileDownloadModel::sha1Hex(bytes);
        }
    }

    // Runs the child to its end on the test's folders (crashAt 0: no end
    // at a file operation); killWhen, when it answers true for a line,
    // kills it there.
    DownloadChildRun run(long crashAt, const std::set<int>& toQueue, int count = kCrashDocuments,
                         const std::function<bool(const std::string&)>& killWhen = {}, int perBatch = 0)
    {
        std::vector<std::string> arguments{programBeside(VELMOR_DOWNLOAD_CRASH_CHILD), server.url(),
                                           server.anchorFile().string(), kCrashPassword, std::to_string(count)};
        for (int id : toQueue) {
            arguments.push_back(std::to_string(id));
        }
        DownloadChildRun result;
        ChildProcessOptions options;
        options.environment = {"XDG_DATA_HOME=" + (root.path() / "data").string(),
                               "XDG_CONFIG_HOME=" + (root.path() / "config").string()};
        if (crashAt > 0) {
            options.environment.push_back("DOWNLOAD_CRASH_AT=" + std::to_string(crashAt));
        }
        if (perBatch > 0) {
            options.environment.push_back("DOWNLOAD_BATCH=" + std::to_string(perBatch));
        }
        options.onLine = [&](const std::string& line) {
            parse(line, result);
            return killWhen && killWhen(line);
        };
        const ChildProcessRun child = runChildProcess(arguments, options);
        result.exitCode = child.exitCode;
        result.killed = child.killed;
        // A request the child sent just before it died may still be read
        // and answered: counted after the run, it would look fetched by the
        // next one.
        EXPECT_TRUE(waitUntil([this] { return server.connectionsOpen() == 0; }, std::chrono::seconds(30)))
            << server.connectionsOpen() << " connections of the ended child still open";
        return result;
    }

    void parse(const std::string& line, DownloadChildRun& result)
    {
        std::istringstream words(line);
        std::string word;
        words >> word;
        int id = 0;
        std::string text;
        if (word == "file" && words >> id) {
            words >> text;
            result.files[id] = text;
        } else if (word == "record" && words >> id >> text) {
            result.records[id] = text;
        } else if (word == "final" && words >> id) {
            words >> text;
            result.finalFiles[id] = text;
        } else if (word == "queued" && words >> id) {
            result.queued.insert(id);
        } else if (word == "records") {
            words >> result.records_left;
        } else if (word == "staged") {
            words >> result.staged_left;
        } else if (word == "ready") {
            result.ready = true;
        } else if (word == "done") {
            result.done = true;
        }
    }

    int wholeFetches(int id) const
    {
        const std::vector<int> answers = files.answers(id);
        return static_cast<int>(std::count(answers.begin(), answers.end(), 200));
    }

    DeviceApiModel model{server};
    FileDownloadModel files{server, model};
    TempDir root;
    std::map<int, std::string> hashes;
};

} // namespace

class DownloadQueueCrashModes : public DownloadQueueCrashTest, public ::testing::WithParamInterface<int> {};

// One node's record per download (0), and batches of 8 sharing one record:
// a document in place at a start is never fetched whole again, even when
// its batch's record still lists it.
TEST_P(DownloadQueueCrashModes, NothingIsLostTornOrFetchedAgainWhereverTheProcessDies)
{
    const int perBatch = GetParam();
    std::set<int> notYetQueued;
    for (int id = 1; id <= kCrashDocuments; ++id) {
        notYetQueued.insert(id);
    }
    bool completed = false;
    for (long crashAt = 1; !completed; ++crashAt) {
        SCOPED_TRACE("crash at operation " + std::to_string(crashAt));
        ASSERT_LT(crashAt, 600) << "the child never completed";
        std::map<int, int> fetchedBefore;
        for (int id = 1; id <= kCrashDocuments; ++id) {
            fetchedBefore[id] = wholeFetches(id);
        }
        const DownloadChildRun child = run(crashAt, notYetQueued, kCrashDocuments, {}, perBatch);
        ASSERT_TRUE(child.ready) << "exit code " << child.exitCode;
        ASSERT_TRUE(child.done || child.exitCode == 77) << "exit code " << child.exitCode;
        for (const auto& [id, hash] : child.files) {
            EXPECT_EQ(hash, hashes[id]) << "document " << id << " was torn";
        }
        for (int id = 1; id <= kCrashDocuments; ++id) {
            const bool verified = child.files.count(id) > 0
                                  || (child.records.count(id) > 0 && child.records.at(id) == "verified");
            if (verified) {
                EXPECT_EQ(wholeFetches(id), fetchedBefore[id]) << "document " << id << " was fetched again";
            }
        }
        for (int id : child.queued) {
            notYetQueued.erase(id);
        }
        completed = child.done;
        if (completed) {
            EXPECT_TRUE(notYetQueued.empty());
            EXPECT_EQ(child.finalFiles, hashes);
            EXPECT_EQ(child.records_left, 0);
            EXPECT_EQ(child.staged_left, 0);
        }
    }
    // Never more than the queue's four; these short runs need not reach
    // four on a loaded machine (the killed run of 200 below does).
    EXPECT_LE(server.mostRepliesAtOnce(), 4);
}

INSTANTIATE_TEST_SUITE_P(RecordLayouts, DownloadQueueCrashModes, ::testing::Values(0, 8),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("OneRecordPerNode")
                                                    : "BatchesOf" + std::to_string(info.param);
                         });

TEST_F(DownloadQueueCrashTest, AProcessKilledWithFourDownloadsRunningCompletesOnRestart)
{
    addDocuments(kKillDocuments);
    std::set<int> all;
    for (int id = 1; id <= kKillDocuments; ++id) {
        all.insert(id);
    }
    const DownloadChildRun killed
        = run(0, all, kKillDocuments, [](const std::string& line) { return line == "arrived 60"; });
    ASSERT_TRUE(killed.killed) << "exit code " << killed.exitCode;
    ASSERT_FALSE(killed.done);
    ASSERT_EQ(killed.queued, all);
    EXPECT_EQ(server.mostRepliesAtOnce(), 4);
    std::map<int, int> fetchedBefore;
    for (int id = 1; id <= kKillDocuments; ++id) {
        fetchedBefore[id] = wholeFetches(id);
        EXPECT_LE(fetchedBefore[id], 1) << "document " << id;
    }

    const DownloadChildRun restarted = run(0, {}, kKillDocuments);
    ASSERT_TRUE(restarted.done) << "exit code " << restarted.exitCode;
    EXPECT_GE(restarted.files.size(), 60u);
    int fetchedAgain = 0;
    for (int id = 1; id <= kKillDocuments; ++id) {
        SCOPED_TRACE("document " + std::to_string(id));
        const bool verified = restarted.files.count(id) > 0
                              || (restarted.records.count(id) > 0 && restarted.records.at(id) == "verified");
        if (restarted.files.count(id) > 0) {
            EXPECT_EQ(restarted.files.at(id), hashes[id]);
        }
        if (verified) {
            EXPECT_EQ(wholeFetches(id), fetchedBefore[id]) << "fetched again";
        } else {
            EXPECT_EQ(wholeFetches(id), 1 + fetchedBefore[id]);
            fetchedAgain += fetchedBefore[id];
        }
    }
    // Only what was running when the process died came again.
    EXPECT_LE(fetchedAgain, 4);
    EXPECT_EQ(restarted.finalFiles, hashes);
    EXPECT_EQ(restarted.records_left, 0);
    EXPECT_EQ(restarted.staged_left, 0);
}
