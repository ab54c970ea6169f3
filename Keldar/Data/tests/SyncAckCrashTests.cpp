// The acknowledgement queue across crashes: a child process writes two
// acknowledgement files and is ended at its Nth file write, rename or
// delete, for N = 1, 2, ... until a run completes. After each crash the
// child runs again on the same folder and the queue is sent once; every
// entry whose insert returned reaches the server exactly once, and nothing
// is left behind.

#include "Keldar/Data/NodeSource/tests/IndexTestSupport.h"
#include "Keldar/Data/SyncAckQueue.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/tests/TestApplication.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>


#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = boost::filesystem;
using VelmorTest::TestApplication;
using VelmorTest::TestRequest;

// What a run of the child leaves to judge by. `inserted` holds the ids whose insert had returned
// and been printed. An id cut off inside insert is missing here, so nothing is expected of it
// except that it isn't sent twice.
struct CrashChildRun {
    int exitCode = -1;
    std::set<long long> inserted;
    bool done = false;
};

// Runs the child to its end. `crashAt` 0: no crash.
CrashChildRun runCrashChild(const fs::path& root, long long firstId, long crashAt)
{
    // The operations are counted below the whole root, not just in the queue's folder, but the
    // child arms the count after setting up its keys and application, so those earlier writes
    // don't use up numbers.
    const VelmorTest::ChildRun child = VelmorTest::runChildProcess(
        {VelmorTest::programBeside(VELMOR_SYNCACK_CRASH_CHILD), (root / "SyncAck").string(), std::to_string(firstId)},
        {"XDG_DATA_HOME=" + (root / "data").string(), "XDG_CONFIG_HOME=" + (root / "config").string(),
         "SYNCACK_CRASH_UNDER=" + root.string(), "SYNCACK_CRASH_AT=" + std::to_string(crashAt)});
    CrashChildRun run;
    run.exitCode = child.exitCode;
    for (const std::string& line : child.lines) {
        // The prefix is nine characters long, so "inserted 103" leaves "103" to convert.
        if (line.rfind("inserted ", 0) == 0) {
            run.inserted.insert(std::stoll(line.substr(9)));
        } else if (line == "done") {
            run.done = true;
        }
    }
    return run;
}

std::size_t crashFilesIn(const fs::path& folder)
{
    std::size_t count = 0;
    // A folder that doesn't exist makes the iterator throw, so a count of zero also shows that the
    // folder is there.
    for (fs::directory_iterator it(folder), end; it != end; ++it) {
        ++count;
    }
    return count;
}

} // namespace

TEST(SyncAckCrash, NoEntryIsLostOrSentTwiceWhereverTheProcessDies)
{
    TestApplication& app = TestApplication::instance();
    // The seed has to match the one in the child, whose files this process goes on to read and
    // send.
    app.setKeyList(boost::make_shared<VelmorTest::SeededKeyList>(4343));
    const auto server = VelmorTest::FakeServer::withDeviceEncryption(true);
    app.setServer(server);
    const auto store = boost::make_shared<VelmorTest::FakeDataStore>();
    store->server = server;

    bool completed = false;
    // If a full run made 30 operations, rounds 1 to 30 would each die one step later than the last
    // and round 31 would print "done" and end the loop.
    for (long crashAt = 1; !completed; ++crashAt) {
        SCOPED_TRACE("crash at operation " + std::to_string(crashAt));
        ASSERT_LT(crashAt, 500) << "the child never completed";
        VelmorTest::TempDir root;
        const CrashChildRun crashed = runCrashChild(root.path(), 1, crashAt);
        completed = crashed.done;
        if (!completed) {
            // Tells the planned death from other ways to end early, such as the 2 the child
            // returns for a bad command line.
            ASSERT_EQ(crashed.exitCode, 77);
            // The restart on the same folder.
        }
        // A run makes two files of four entries, so the first run uses ids 1 to 8 and this one 101
        // to 108; no id can be counted for both.
        const CrashChildRun restarted = runCrashChild(root.path(), 101, 0);
        ASSERT_TRUE(restarted.done);

        // The server's side: each request waits until the test has read
        // what its batch acknowledges, then succeeds.
        std::mutex mutex;
        std::vector<boost::shared_ptr<TestRequest>> made;
        server->testFactory()->onMake = [&](const boost::shared_ptr<TestRequest>& request) {
            TestRequest::Script script;
            script.silent = true;
            request->play(script);
            std::lock_guard<std::mutex> lock(mutex);
            made.push_back(request);
        };
        std::map<long long, int> acknowledged;
        const auto controller = boost::make_shared<SyncControllerRecorder>();
        const auto queue = boost::make_shared<SyncAckQueue>(controller, store, root / "SyncAck");
        queue->sendQueue();
        for (std::size_t answered = 0; controller->count("ackQueueEmptied") == 0; ++answered) {
            boost::shared_ptr<TestRequest> request;
            ASSERT_TRUE(VelmorTest::waitUntil([&] {
                std::lock_guard<std::mutex> lock(mutex);
                // A request that has been made but not started doesn't count yet. `answered` is
                // the index of the next one to reply to, so batches are answered one by one in the
                // order they were made.
                if (made.size() > answered && made[answered]->starts.load() > 0) {
                    request = made[answered];
                }
                return request || controller->count("ackQueueEmptied") > 0;
            }));
            // No request means that the wait ended because the queue reported itself empty.
            if (!request) {
                break;
            }
            const nlohmann::json body = nlohmann::json::parse(request->bodyText());
            for (const auto& ack : body.at("nodeAcknowledgements")) {
                ++acknowledged[ack.at("handle").at("id").get<long long>()];
            }
            request->deliver({"{}"});
        }
        // The hook refers to `mutex` and `made`, which end with this round.
        server->testFactory()->onMake = nullptr;

        std::set<long long> expected = crashed.inserted;
        expected.insert(restarted.inserted.begin(), restarted.inserted.end());
        for (long long id : expected) {
            // An id the server never saw gets a zero entry from the lookup and fails here.
            EXPECT_EQ(acknowledged[id], 1) << "entry " << id;
        }
        // Also covers ids that no run printed: the child can die after an entry is on disk but
        // before its line is out. Such an entry may arrive once or not at all.
        for (const auto& [id, times] : acknowledged) {
            EXPECT_LE(times, 1) << "entry " << id << " sent in two batches";
        }
        EXPECT_EQ(crashFilesIn(root / "SyncAck" / "Open"), 0u);
        EXPECT_EQ(crashFilesIn(root / "SyncAck" / "Queue"), 0u);
    }
    // The application object is shared by the whole process, so later tests would otherwise
    // inherit this server and these keys.
    app.setServer({});
    app.setKeyList({});
}
