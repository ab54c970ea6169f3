// The acknowledgement queue across crashes, end to end: a child process
// logs in to the loopback device-API server, writes two acknowledgement
// files, sends them over the platform's transport and is ended at its Nth
// file write, rename or delete, for N = 1, 2, ... until a run completes.
// After each crash the child runs again on the same folder and sends the
// queue once; every entry whose insert returned is then acknowledged in the
// server's journal of the device, no entry went out in two different
// batches (a batch whose deletion the crash prevented is sent again, whole,
// which the server applies once), and nothing is left behind.

#include "TestSupport/ChildProcess.h"
#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/Loopback/LoopbackServer.h"
#include "TestSupport/Loopback/SyncAckModel.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = boost::filesystem;
using VelmorTest::SyncAckModel;

const char* const kCrashUser = "alice";
const std::string kCrashPassword = "Quarry-Lantern-58";

struct CrashChildRun {
    int exitCode = -1;
    std::string device;
    fs::path folder;
    std::set<long long> inserted;
    bool sent = false;
    bool done = false;
};

// Runs the child with the arguments after its name to its end, its home
// folders below `home`; its standard output on a pipe, its errors in
// "errors.txt" of `home`, for the failure messages. `crashAt` 0: no crash.
CrashChildRun runCrashChild(const fs::path& home, const std::vector<std::string>& childArguments, long crashAt = 0)
{
    fs::create_directories(home);
    VelmorTest::ChildProcessOptions options;
    options.environment = {"XDG_DATA_HOME=" + (home / "data").string(),
                           "XDG_CONFIG_HOME=" + (home / "config").string(),
                           "XDG_CACHE_HOME=" + (home / "cache").string(),
                           "VELMOR_TEST_PASSWORD=" + kCrashPassword,
                           "SYNCACK_CRASH_AT=" + std::to_string(crashAt)};
    options.errorFile = (home / "errors.txt").string();
    std::vector<std::string> arguments{VelmorTest::programBeside(VELMOR_SYNCACK_CRASH_CHILD)};
    arguments.insert(arguments.end(), childArguments.begin(), childArguments.end());
    const VelmorTest::ChildProcessRun child = VelmorTest::runChildProcess(arguments, options);

    CrashChildRun run;
    run.exitCode = child.exitCode;
    for (const std::string& line : child.lines) {
        if (line.rfind("inserted ", 0) == 0) {
            run.inserted.insert(std::stoll(line.substr(9)));
        } else if (line.rfind("device ", 0) == 0) {
            run.device = line.substr(7);
        } else if (line.rfind("folder ", 0) == 0) {
            run.folder = line.substr(7);
        } else if (line == "sent") {
            run.sent = true;
        } else if (line == "done") {
            run.done = true;
        }
    }
    return run;
}

std::size_t crashFilesIn(const fs::path& folder)
{
    std::size_t count = 0;
    for (fs::directory_iterator it(folder), end; it != end; ++it) {
        ++count;
    }
    return count;
}

} // namespace

TEST(SyncAckCrashLoopback, NoEntryIsLostOrAppliedTwiceWhereverTheProcessDies)
{
    VelmorTest::TempDir scratch;
    // Long enough for every run on a loaded machine.
    VelmorTest::LoopbackServer server(scratch.path(), {std::chrono::minutes(20)});
    VelmorTest::DeviceApiModel model(server);
    model.addUser(kCrashUser, kCrashPassword);
    SyncAckModel acks(server, model);
    // One installation for every run: one device, and one data store per
    // crash point.
    const fs::path home = scratch / "home";
    const CrashChildRun identity = runCrashChild(home, {"device"});
    ASSERT_EQ(identity.exitCode, 0);
    ASSERT_FALSE(identity.device.empty());
    const SyncAckModel::Device device{kCrashUser, identity.device};

    bool completed = false;
    for (long crashAt = 1; !completed; ++crashAt) {
        SCOPED_TRACE("crash at operation " + std::to_string(crashAt));
        ASSERT_LT(crashAt, 500) << "the child never completed";
        const long long firstId = crashAt * 1000;
        for (long long id = firstId; id < firstId + 8; ++id) {
            acks.addChange(device, id, "add", id);
            acks.addChange(device, id + 100, "add", id + 100);
        }
        const std::size_t postsBefore = acks.bodies().size();
        const auto run = [&](long long first, long at) {
            return runCrashChild(home,
                                 {"run", server.url(), server.anchorFile().string(), kCrashUser,
                                  "crash-" + std::to_string(crashAt), std::to_string(first)},
                                 at);
        };
        const CrashChildRun crashed = run(firstId, crashAt);
        completed = crashed.done;
        if (!completed) {
            ASSERT_EQ(crashed.exitCode, 77) << VelmorTest::readFile(home / "errors.txt");
        }
        // The restart on the same folder, which sends once.
        const CrashChildRun restarted = run(firstId + 100, 0);
        ASSERT_EQ(restarted.exitCode, 0) << VelmorTest::readFile(home / "errors.txt");
        ASSERT_TRUE(restarted.sent);
        ASSERT_EQ(restarted.folder, crashed.folder);

        std::set<long long> inserted = crashed.inserted;
        inserted.insert(restarted.inserted.begin(), restarted.inserted.end());
        std::map<long long, bool> acknowledged;
        for (const SyncAckModel::Change& change : acks.journal(device)) {
            acknowledged[change.node] = change.acknowledged;
        }
        for (long long id : inserted) {
            EXPECT_TRUE(acknowledged[id]) << "entry " << id;
        }
        // A batch sent again is the same body; an open file turned into two
        // batches would show its entries in two different ones.
        std::map<long long, std::set<std::string>> batchesOf;
        const std::vector<std::string> posts = acks.bodies();
        for (std::size_t i = postsBefore; i < posts.size(); ++i) {
            const nlohmann::json body = nlohmann::json::parse(posts[i]);
            for (const auto& ack : body.at("nodeAcknowledgements")) {
                batchesOf[ack.at("handle").at("id").get<long long>()].insert(posts[i]);
            }
        }
        for (const auto& [id, batches] : batchesOf) {
            EXPECT_EQ(batches.size(), 1u) << "entry " << id << " sent in " << batches.size() << " batches";
        }
        EXPECT_EQ(crashFilesIn(restarted.folder / "Open"), 0u);
        EXPECT_EQ(crashFilesIn(restarted.folder / "Queue"), 0u);
    }
}
