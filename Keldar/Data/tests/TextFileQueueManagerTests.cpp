// The text-file queue over real folders in a scratch data home, encrypted
// through a loaded key list, sending through a test server whose requests
// the tests script.

#include "Keldar/Data/TextFileQueueManager.h"

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/tests/TextFileQueueTestSupport.h"
#include "Keldar/Security/tests/FakeKeyList.h"
#include "Keldar/tests/TestApplication.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using VelmorTest::CoreLogCapture;
using VelmorTest::FakeDataStore;
using VelmorTest::FakeKeyList;
using VelmorTest::FakeServer;
using VelmorTest::RecordingQueue;
using VelmorTest::TestApplication;
using VelmorTest::TestRequest;
namespace fs = boost::filesystem;

namespace {

// Gives each test its own scratch folder, server and store, and installs key list and server in
// the application. A test usually writes open files, scripts the replies, makes the queue and then
// calls sendQueue. That order matters: making the queue already processes the open files, and a
// script applies to requests made after it is set.
class TextFileQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        // The application object is shared by the whole process, so both must be in place before a
        // test makes a queue or writes a file.
        TestApplication::instance().setKeyList(boost::make_shared<FakeKeyList>(true));
        TestApplication::instance().setServer(server);
        // Application and store must hold the same server, the one whose script and enqueued list
        // the tests use; a test that replaces it has to set both again.
        store->server = server;
    }
    void TearDown() override
    {
        // Without this the next user of the shared application would find this test's server and
        // keys.
        TestApplication::instance().setServer({});
        TestApplication::instance().setKeyList({});
    }

    // Making a queue is a step in itself: files already in Open become batches here. Files for an
    // explicit processAndEnqueue call are therefore written after it.
    boost::shared_ptr<RecordingQueue> makeQueue() { return boost::make_shared<RecordingQueue>(store, base); }

    // The tail is raw text put after the numbered entries, which lets a test leave a file cut off
    // or damaged at a chosen point.
    void writeOpenFile(const std::string& name, const std::vector<int>& entries, const std::string& tail = "")
    {
        VelmorTest::writeQueueOpenFile(base / "Open" / name, entries, tail);
    }

    nlohmann::json readBatch(const std::string& name) { return VelmorTest::readQueueBatch(base / "Queue" / name); }

    // Directory order is unspecified, so the names pass through a set and come out sorted; tests
    // can compare them with a fixed list. The iterator throws if the folder does not exist.
    std::vector<std::string> filesIn(const std::string& folderName)
    {
        std::set<std::string> names;
        for (fs::directory_iterator it(base / folderName), end; it != end; ++it) {
            names.insert(it->path().filename().string());
        }
        return {names.begin(), names.end()};
    }

    // Every request the queue makes answers as scripted.
    void answerWith(const TestRequest::Script& script)
    {
        // The script is captured by value because it outlives the caller's local variable. A later
        // call replaces it for requests made from then on.
        server->testFactory()->onMake = [script](const boost::shared_ptr<TestRequest>& request) {
            request->play(script);
        };
    }

    static TestRequest::Script withCode(int code)
    {
        TestRequest::Script script;
        script.code = code;
        script.chunks = {"{}"};
        return script;
    }

    // Every request sent so far: a request can finish before the enqueue
    // that sent it has recorded it.
    std::vector<boost::shared_ptr<TestRequest>> sent() const
    {
        EXPECT_TRUE(VelmorTest::waitUntil([&] { return server->enqueuesSettled(); }));
        std::vector<boost::shared_ptr<TestRequest>> requests;
        for (const auto& enqueued : server->enqueued()) {
            requests.push_back(boost::static_pointer_cast<TestRequest>(enqueued.request));
        }
        return requests;
    }

    // A failed core assertion shows up here as a log line on its own channel rather than ending
    // the test, so tests that depend on the queue's counting check for it at the end. The capture
    // has to exist before the step being watched.
    static bool assertionsFailed(const CoreLogCapture& capture)
    {
        return !capture.onChannel("ASSERT_FAILED").empty();
    }

    // Declared first because base is built from it; members are initialized in declaration order.
    VelmorTest::TempDir folder;
    const fs::path base = folder / "data" / "queue";
    boost::shared_ptr<FakeServer> server = FakeServer::withDeviceEncryption(true);
    boost::shared_ptr<FakeDataStore> store = boost::make_shared<FakeDataStore>();
};

} // namespace

TEST_F(TextFileQueueTest, ANewQueueMakesItsFoldersAndReportsEmptyEvenOffline)
{
    server->online = false;
    const auto queue = makeQueue();
    EXPECT_TRUE(fs::is_directory(base / "Open"));
    EXPECT_TRUE(fs::is_directory(base / "Queue"));
    EXPECT_EQ(queue->getOpenPath(), base / "Open");
    EXPECT_TRUE(queue->empty());
    // Emptiness is decided before the connection is looked at: with a batch waiting, the same
    // offline call reports transientFailure instead.
    queue->sendQueue();
    EXPECT_EQ(queue->hooks(), (std::vector<std::string>{"queueEmptied"}));
    EXPECT_TRUE(server->enqueued().empty());
}

TEST_F(TextFileQueueTest, LeftoverOpenFilesBecomeBatchesOfTheEntriesThatRead)
{
    // Four kinds of leftover: "three" is whole, "nothing" has no entries and yields no batch,
    // "cut" ends in the middle of entry 4 and keeps 1 to 3, and "damaged" stops at the stray 42,
    // so entry 3 behind it is not picked up.
    writeOpenFile("three", {1, 2, 3});
    writeOpenFile("nothing", {});
    writeOpenFile("cut", {1, 2, 3}, "{\n  \"n\": 4,\n  \"text\": \"ent");
    // A damaged file whose bytes read as a value that is no entry.
    writeOpenFile("damaged", {1, 2}, "42\n" + VelmorTest::queueEntryText(3));
    CoreLogCapture capture;
    const auto queue = makeQueue();

    EXPECT_TRUE(filesIn("Open").empty());
    EXPECT_EQ(filesIn("Queue"), (std::vector<std::string>{"cut", "damaged", "three"}));
    EXPECT_EQ(VelmorTest::queueEntriesOf(readBatch("damaged")), (std::vector<int>{1, 2}));
    EXPECT_EQ(VelmorTest::queueEntriesOf(readBatch("three")), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(VelmorTest::queueEntriesOf(readBatch("cut")), (std::vector<int>{1, 2, 3}));
    // With no extra object, "entries" is the batch's sole member.
    EXPECT_EQ(readBatch("three").size(), 1u);
    EXPECT_EQ(readBatch("three")["entries"][1], nlohmann::json::parse(VelmorTest::queueEntryText(2)));
    // On disk a batch is ciphertext.
    EXPECT_FALSE(nlohmann::json::accept(VelmorTest::readFile(base / "Queue" / "three")));
    EXPECT_FALSE(queue->empty());
    EXPECT_FALSE(assertionsFailed(capture));
}

TEST_F(TextFileQueueTest, AnExtraObjectGivesItsMembersAndTheEntries)
{
    const auto queue = makeQueue();
    const auto extra = boost::make_shared<JsonWrapper>(R"({"acknowledgementType": "FULL"})");
    // An extra object makes even an empty file worth a batch, unlike the empty leftover in the
    // test above, which leaves nothing in Queue.
    writeOpenFile("empty-with-extra", {});
    queue->processAndEnqueue(base / "Open" / "empty-with-extra", extra);
    EXPECT_EQ(readBatch("empty-with-extra"),
              nlohmann::json::parse(R"({"acknowledgementType": "FULL", "entries": []})"));

    // A name already waiting is replaced.
    writeOpenFile("empty-with-extra", {7});
    queue->processAndEnqueue(base / "Open" / "empty-with-extra", JsonWrapperPtr());
    EXPECT_EQ(VelmorTest::queueEntriesOf(readBatch("empty-with-extra")), (std::vector<int>{7}));
    EXPECT_EQ(filesIn("Queue").size(), 1u);
    EXPECT_TRUE(filesIn("Open").empty());
}

// A batch is written entry by entry; it must read byte for byte as the whole
// object rendered at once, with the members of the extra object on both sides
// of the array's key and values nested at every depth.
TEST_F(TextFileQueueTest, ABatchWrittenEntryByEntryReadsAsTheWholeObjectRendered)
{
    struct Case {
        const char* name;
        const char* extra; // none when null
        std::vector<const char*> entries;
    };
    // The extra members "aaa" and "zzz" fall before and after "entries", and the extra's own
    // "entries" string must give way to the array. The number -9007199254740993 is one past the
    // range where a double holds every integer, so passing it through a double would change its
    // last digit. The empty containers and escapes cover places where rendering in pieces could
    // differ from rendering at once.
    const std::vector<Case> cases = {
        {"plain", nullptr, {R"({"n": 1, "text": "entry 1"})", R"({"n": 2})", R"({"n": 3, "text": ""})"}},
        {"full and empty", R"({"acknowledgementType": "FULL"})", {}},
        {"members around the array",
         R"({"aaa": {"x": [1, {"y": []}, {}], "z": -9007199254740993}, "entries": "replaced",
             "zzz": "a \"quoted\"\nline, \u00e9 and \u2028"})",
         {R"({"handle": {"id": 100000, "type": "com.velmor.zyr.model.ChannelNode"}, "entityChangeType": "add",
              "syncTime": 1700000000123})",
          R"({"deep": [[[], [{"a": [1.5, true, null]}]], {}], "k\u0001\"\\": "t\ta\u0000b", "\u00fcn\u00ef": []})"}},
        {"one entry", R"({"Z": 1})", {R"({"only": {"one": {"two": {"three": [3]}}}})"}},
    };
    const auto queue = makeQueue();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path open = base / "Open" / "rendered";
        std::vector<JsonWrapperPtr> entries;
        {
            // The inner block releases the stream, so the file is complete before the queue reads
            // it. Open files are written under the NodeState key type, while the finished batch is
            // read back below with the Default one.
            const OutputStreamPtr stream
                = LocalStorage().openWrite(open, Zyr::Crypto::KeyType::NodeState, open, LocalStorage::Truncate);
            for (const char* text : c.entries) {
                entries.push_back(boost::make_shared<JsonWrapper>(text));
                stream->get() << entries.back()->toString() << "\n";
            }
        }
        const JsonWrapperPtr extra = c.extra ? boost::make_shared<JsonWrapper>(c.extra) : JsonWrapperPtr();
        // The expected text: the array is set on an object parsed from the same extra, or on an
        // empty object when there is none, and rendered in one go.
        JsonWrapper whole(c.extra ? c.extra : "{}");
        whole.setArrayOfObjects("entries", entries);

        queue->processAndEnqueue(open, extra);
        EXPECT_EQ(LocalStorage().openRead(base / "Queue" / "rendered", Zyr::Crypto::KeyType::Default)->readToString(),
                  whole.toString());
        // Each case reuses one file name, so the open file has to be gone before the next case
        // writes it.
        EXPECT_FALSE(fs::exists(open));
    }
}

TEST_F(TextFileQueueTest, AnOpenFileThatCannotBeOpenedIsDropped)
{
    const auto queue = makeQueue();
    // A link to a target that does not exist is still listed in the folder but cannot be opened.
    // Dropping it has to remove the link itself, or it would come up again at every start.
    fs::create_symlink(folder / "gone", base / "Open" / "dangling");
    CoreLogCapture capture;
    queue->processAndEnqueue(base / "Open" / "dangling", JsonWrapperPtr());
    EXPECT_TRUE(filesIn("Open").empty());
    EXPECT_TRUE(filesIn("Queue").empty());
    EXPECT_EQ(capture.onChannel("JsonFile").size(), 1u);
}

TEST_F(TextFileQueueTest, TwoBatchesGoOneAfterTheOtherThenTheQueueIsEmptied)
{
    writeOpenFile("a", {1, 2});
    writeOpenFile("b", {3});
    answerWith(withCode(200));
    const auto queue = makeQueue();
    CoreLogCapture capture;
    queue->sendQueue();

    // Waits for exactly one hook: a queueEmptied after the first batch as well would make two, and
    // the comparison would fail.
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return queue->hooks() == std::vector<std::string>{"queueEmptied"}; }));
    const auto requests = sent();
    ASSERT_EQ(requests.size(), 2u);
    std::vector<int> delivered;
    for (const auto& request : requests) {
        EXPECT_EQ(request->getPostDataType(), "application/json");
        EXPECT_EQ(request->getUrl(), std::string(VelmorTest::TestServer::Address) + "/device/test/queue");
        const auto body = nlohmann::json::parse(request->sentBody());
        for (int n : VelmorTest::queueEntriesOf(body)) {
            delivered.push_back(n);
        }
    }
    // Sorted because the test does not fix which of the two batches goes first, just that each
    // entry arrives once.
    std::sort(delivered.begin(), delivered.end());
    EXPECT_EQ(delivered, (std::vector<int>{1, 2, 3}));
    // Batches go ahead of node requests and change-list pages.
    for (const auto& enqueued : server->enqueued()) {
        EXPECT_EQ(static_cast<int>(enqueued.priority), 3);
    }
    EXPECT_TRUE(filesIn("Queue").empty());
    EXPECT_TRUE(queue->empty());
    EXPECT_FALSE(assertionsFailed(capture));
}

TEST_F(TextFileQueueTest, FailuresKeepTheBatch)
{
    struct Case {
        const char* name;
        TestRequest::Script script;
        std::vector<std::string> hooks;
        bool logged;
    };
    TestRequest::Script dropped;
    // A success code together with a connection failure: the failure decides, so the batch stays
    // and is reported as transient.
    dropped.code = 200;
    dropped.failure = std::string("Connection closed");
    // A malformed (400) or too large (413) batch would fail the same way at
    // every attempt and hold up everything queued behind it.
    const std::vector<Case> cases{
        {"not found", withCode(404), {"transientFailure"}, false},
        {"bad gateway", withCode(502), {"transientFailure"}, false},
        {"unavailable", withCode(503), {"transientFailure"}, false},
        {"closed connection", dropped, {"transientFailure"}, false},
        {"server error", withCode(500), {"permanentFailure batch"}, true},
        {"malformed", withCode(400), {"permanentFailure batch"}, true},
        {"too large", withCode(413), {"permanentFailure batch"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty queue folder and a new server, so counts of hooks and
        // requests begin at zero. All of this has to happen before makeQueue, which turns the open
        // file into the batch.
        fs::remove_all(base);
        server = FakeServer::withDeviceEncryption(true);
        TestApplication::instance().setServer(server);
        store->server = server;
        writeOpenFile("batch", {1});
        answerWith(c.script);
        const auto queue = makeQueue();
        CoreLogCapture capture;
        queue->sendQueue();
        ASSERT_TRUE(VelmorTest::waitUntil([&] { return !queue->hooks().empty(); }));
        EXPECT_EQ(queue->hooks(), c.hooks);
        EXPECT_EQ(filesIn("Queue"), (std::vector<std::string>{"batch"}));
        // Just the permanent failures are logged. For code 500 the line starts with "Considering
        // 500 failure in " and goes on to name the batch's full path.
        const auto considering = capture.matching("Considering " + std::to_string(c.script.code) + " failure in ");
        EXPECT_EQ(considering.size(), c.logged ? 1u : 0u);
        if (c.logged) {
            EXPECT_EQ(considering[0].channel, "TextFileQueueManager");
            EXPECT_NE(considering[0].message.find((base / "Queue" / "batch").string()), std::string::npos);
            EXPECT_EQ(queue->permanentFailurePaths(), std::vector<std::string>{(base / "Queue" / "batch").string()});
        }
        // The slot is free again (the queue frees it just after the hook):
        // a later call sends the batch again.
        ASSERT_TRUE(VelmorTest::waitUntil([&] {
            // The condition does work of its own: it calls sendQueue until a second request shows
            // up, since a call made while the slot is still taken sends nothing. Looking at the
            // count first keeps it from calling again once the second request is there.
            if (sent().size() >= 2) {
                return true;
            }
            queue->sendQueue();
            return false;
        }));
        // The second attempt must report its own failure, so the hooks grow from one to two while
        // the requests stay at two.
        ASSERT_TRUE(VelmorTest::waitUntil([&] { return queue->hooks().size() == 2; }));
        EXPECT_EQ(sent().size(), 2u);
    }
}

TEST_F(TextFileQueueTest, OfflineNothingIsSent)
{
    writeOpenFile("batch", {1});
    server->online = false;
    const auto queue = makeQueue();
    queue->sendQueue();
    // Being offline with a batch waiting counts as a transient failure: the hook is called without
    // a request being made, and the batch stays for a later call.
    EXPECT_EQ(queue->hooks(), (std::vector<std::string>{"transientFailure"}));
    EXPECT_TRUE(server->enqueued().empty());
    EXPECT_EQ(filesIn("Queue"), (std::vector<std::string>{"batch"}));
}

TEST_F(TextFileQueueTest, ConcurrentSendsAgainstAHeldReplySendOneRequest)
{
    writeOpenFile("batch", {1});
    TestRequest::Script held;
    // A silent request starts but does not answer until the test calls respond, which keeps the
    // queue's one sending slot taken for as long as the test needs.
    held.silent = true;
    answerWith(held);
    const auto queue = makeQueue();

    VelmorTest::sendQueueFromTwoThreads(*queue);
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return sent().size() == 1u; }));
    // The request has to be started before the test answers it; being enqueued is not enough.
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return sent()[0]->starts.load() == 1; }));

    // The held reply arrives: the batch goes and the queue reports empty.
    sent()[0]->respond(200, {"{}"});
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return queue->hooks() == std::vector<std::string>{"queueEmptied"}; }));
    // Still one request after the reply: the second thread's call must not have left another send
    // of the same batch behind.
    EXPECT_EQ(sent().size(), 1u);
    EXPECT_TRUE(filesIn("Queue").empty());
}

TEST_F(TextFileQueueTest, ClearingDuringARequestLetsItFinishAndCountsStayExact)
{
    writeOpenFile("a", {1});
    writeOpenFile("b", {2});
    TestRequest::Script held;
    held.silent = true;
    answerWith(held);
    const auto queue = makeQueue();
    CoreLogCapture capture;
    queue->sendQueue();
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return sent().size() == 1u && sent()[0]->starts.load() == 1; }));

    // This removes both files, including the one whose request is still waiting. The reply then
    // finds its batch gone and must not count it out a second time: the queue ends at zero,
    // reports queueEmptied once and trips no assertion.
    queue->clearQueue();
    EXPECT_TRUE(filesIn("Queue").empty());
    sent()[0]->respond(200, {"{}"});
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return queue->hooks() == std::vector<std::string>{"queueEmptied"}; }));
    EXPECT_TRUE(queue->empty());
    EXPECT_FALSE(assertionsFailed(capture));
}

TEST_F(TextFileQueueTest, ABatchAHookDeletesIsCountedOut)
{
    writeOpenFile("batch", {1});
    answerWith(withCode(500));
    const auto queue = makeQueue();
    // The hook itself deletes the batch file, so the queue has to take the deletion into account
    // after the hook returns; a count kept from before would leave empty() false with no file in
    // the folder.
    queue->deleteOnPermanentFailure = true;
    CoreLogCapture capture;
    queue->sendQueue();
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return !queue->hooks().empty(); }));
    EXPECT_TRUE(filesIn("Queue").empty());
    EXPECT_TRUE(queue->empty());
    EXPECT_FALSE(assertionsFailed(capture));
}

TEST_F(TextFileQueueTest, AMissingQueueFolderIsLoggedAndEmpty)
{
    const auto queue = makeQueue();
    // Removed after the queue is made, because making it creates the folder.
    fs::remove_all(base / "Queue");
    CoreLogCapture capture;
    queue->sendQueue();
    // Neither hook fires: a folder that cannot be read is not reported as an emptied queue,
    // although empty() below answers true.
    EXPECT_TRUE(queue->hooks().empty());
    ASSERT_EQ(capture.matching("queuePath").size(), 1u);
    EXPECT_EQ(capture.matching("queuePath")[0].message, "queuePath " + (base / "Queue").string() + " does not exist.");
    EXPECT_TRUE(queue->empty());
    EXPECT_EQ(capture.matching("Unexpected failure checking empty state of queue path").size(), 1u);
}

TEST_F(TextFileQueueTest, AProducerCyclingBatchesWhileSendsSucceedLosesNoEntry)
{
    TestRequest::Script ok = withCode(200);
    answerWith(ok);
    const auto queue = makeQueue();
    constexpr int kBatches = 40;
    constexpr int kPerBatch = 5;
    VelmorTest::produceQueueBatches(*queue, kBatches, kPerBatch);
    // The wait is long because 40 batches go out one request at a time while the producer is still
    // adding more. An empty folder means that the replies have been handled too, as a batch stays
    // until its reply succeeds.
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return filesIn("Queue").empty(); }, std::chrono::seconds(60)));

    std::set<int> delivered;
    for (const auto& request : sent()) {
        const std::string body = request->sentBody();
        // A body that does not parse would mean that a batch was sent before it was completely
        // written.
        ASSERT_TRUE(nlohmann::json::accept(body)) << body;
        for (int n : VelmorTest::queueEntriesOf(nlohmann::json::parse(body))) {
            delivered.insert(n);
        }
    }
    // 40 batches of 5 must give 200 different numbers. The set ignores repeats, so this checks for
    // loss and not for an entry being sent twice.
    EXPECT_EQ(delivered.size(), static_cast<std::size_t>(kBatches * kPerBatch));
}

TEST_F(TextFileQueueTest, ABatchThatCannotBeMovedIntoPlaceLeavesItsOpenFileForTheNextRun)
{
    const auto queue = makeQueue();
    // A folder in the batch's place: the finished batch cannot be renamed
    // over it.
    fs::create_directories(base / "Queue" / "blocked" / "inside");
    writeOpenFile("blocked", {1, 2});
    CoreLogCapture capture;
    // The error is both logged and passed on to the caller, who therefore learns that no batch was
    // queued.
    EXPECT_ANY_THROW(queue->processAndEnqueue(base / "Open" / "blocked", JsonWrapperPtr()));
    const auto logged = capture.matching("Exception in processAndEnqueue");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].channel, "TextFileQueueManager");
    // The open file is now the one place that holds these entries, so it may be removed only after
    // the batch is in place.
    EXPECT_EQ(filesIn("Open"), std::vector<std::string>{"blocked"});
    EXPECT_TRUE(fs::is_directory(base / "Queue" / "blocked"));

    fs::remove_all(base / "Queue" / "blocked");
    // A second queue over the same folders stands for the next start: with the obstacle gone, its
    // construction turns the kept file into a batch with both entries.
    const auto nextRun = makeQueue();
    EXPECT_TRUE(filesIn("Open").empty());
    EXPECT_EQ(VelmorTest::queueEntriesOf(readBatch("blocked")), (std::vector<int>{1, 2}));
}
