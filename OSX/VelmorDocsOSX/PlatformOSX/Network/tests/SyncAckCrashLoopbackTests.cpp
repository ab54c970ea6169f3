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
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = boost::filesystem;
using VelmorTest::TestApplication;
using VelmorTest::TestRequest;

struct CrashChildRun {
    int exitCode = -1;
    std::set<long long> inserted;
    bool done = false;
};

// Runs the child to its end; its standard output on a pipe, its errors
// dropped. `crashAt` 0: no crash.
CrashChildRun runCrashChild(const fs::path& root, long long firstId, long crashAt)
{
    std::vector<std::string> environment{"XDG_DATA_HOME=" + (root / "data").string(),
                                         "XDG_CONFIG_HOME=" + (root / "config").string(),
                                         "SYNCACK_CRASH_UNDER=" + root.string(),
                                         "SYNCACK_CRASH_AT=" + std::to_string(crashAt)};
    for (char** variable = environ; *variable; ++variable) {
        const std::string text = *variable;
        if (text.rfind("XDG_DATA_HOME=", 0) != 0 && text.rfind("XDG_CONFIG_HOME=", 0) != 0) {
            environment.push_back(text);
        }
    }
    std::vector<char*> envp;
    for (std::string& text : environment) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> arguments{VelmorTest::programBeside(VELMOR_SYNCACK_CRASH_CHILD),
                                       (root / "SyncAck").string(), std::to_string(firstId)};
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    CrashChildRun run;
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        return run;
    }
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0) {
            output.append(buffer, static_cast<std::size_t>(n));
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::size_t start = 0;
    for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = output.substr(start, end - start);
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
    for (fs::directory_iterator it(folder), end; it != end; ++it) {
        ++count;
    }
    return count;
}

} // namespace

TEST(SyncAckCrash, NoEntryIsLostOrSentTwiceWhereverTheProcessDies)
{
    TestApplication& app = TestApplication::instance();
    app.setKeyList(boost::make_shared<VelmorTest::SeededKeyList>(4343));
    const auto server = VelmorTest::FakeServer::withDeviceEncryption(true);
    app.setServer(server);
    const auto store = boost::make_shared<VelmorTest::FakeDataStore>();
    store->server = server;

    bool completed = false;
    for (long crashAt = 1; !completed; ++crashAt) {
        SCOPED_TRACE("crash at operation " + std::to_string(crashAt));
        ASSERT_LT(crashAt, 500) << "the child never completed";
        VelmorTest::TempDir root;
        const CrashChildRun crashed = runCrashChild(root.path(), 1, crashAt);
        completed = crashed.done;
        if (!completed) {
            ASSERT_EQ(crashed.exitCode, 77);
            // The restart on the same folder.
        }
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
                if (made.size() > answered && made[answered]->starts.load() > 0) {
                    request = made[answered];
                }
                return request || controller->count("ackQueueEmptied") > 0;
            }));
            if (!request) {
                break;
            }
            const nlohmann::json body = nlohmann::json::parse(request->bodyText());
            for (const auto& ack : body.at("nodeAcknowledgements")) {
                ++acknowledged[ack.at("handle").at("id").get<long long>()];
            }
            request->deliver({"{}"});
        }
        server->testFactory()->onMake = nullptr;

        std::set<long long> expected = crashed.inserted;
        expected.insert(restarted.inserted.begin(), restarted.inserted.end());
        for (long long id : expected) {
            EXPECT_EQ(acknowledged[id], 1) << "entry " << id;
        }
        for (const auto& [id, times] : acknowledged) {
            EXPECT_LE(times, 1) << "entry " << id << " sent in two batches";
        }
        EXPECT_EQ(crashFilesIn(root / "SyncAck" / "Open"), 0u);
        EXPECT_EQ(crashFilesIn(root / "SyncAck" / "Queue"), 0u);
    }
    app.setServer({});
    app.setKeyList({});
}
