// Whole exchanges: requests enqueued on a test server with a real request
// queue, played by the scripted transport on its own thread, closed on the
// real work queues, with encrypted files in the scratch folder.

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Interface/ItemProgressStage.h"
#include "Keldar/Security/Sha1Hash.h"
#include "Keldar/Server/Request.h"
#include "Keldar/Server/tests/TestServer.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/FilesUnder.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <boost/exception/get_error_info.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <boost/optional/optional_io.hpp>
#include <boost/pointer_cast.hpp>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = boost::filesystem;
using VelmorTest::CoreLogCapture;
using VelmorTest::filesUnder;
using VelmorTest::TestRequest;
using VelmorTest::TestServer;
using Events = std::vector<std::string>;

// Gives the calling thread's own name, so it has to run on the thread being recorded. The buffer
// starts as zeros, so a thread without a name yields an empty string.
std::string threadName()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// What a request's slots and processor saw, and on which threads.
class Journal {
public:
    // Both vectors grow under one lock, so entry i of each describes the same call. The thread
    // name is taken here because the slot or processor calling this is still on the thread of
    // interest.
    void add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
        threads_.push_back(threadName());
    }
    // Returns a copy, so a test can walk the list after the lock is released while other threads
    // still append.
    Events events() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    std::vector<std::string> threads() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }
    // The lock is taken inside events(). The mutex is not recursive, so locking it here as well
    // would deadlock.
    bool closed() const
    {
        const Events all = events();
        return std::find(all.begin(), all.end(), "closed") != all.end();
    }

private:
    mutable std::mutex mutex_;
    Events events_;
    std::vector<std::string> threads_;
};

// Journals the end of the stream and drops the data itself, so the expected events do not depend
// on how a body is cut into chunks. It holds only a reference, so the journal must outlive the
// request that owns the processor.
class JournalProcessor : public StreamProcessor {
public:
    explicit JournalProcessor(Journal& journal) : journal_(journal) {}
    void dataArrived(const std::string&) override {}
    void streamEnded() override { journal_.add("streamEnded"); }

private:
    Journal& journal_;
};


// Hashes the whole text in one update, which gives a value to compare with the request's own hash
// however the body was split.
std::string responseSha1(const std::string& bytes)
{
    Sha1Hash hash;
    hash.update(bytes.data(), bytes.size());
    return hash.finalHexString();
}

// The reading half of writeEncrypted: it returns the plain text, where VelmorTest::readFile
// returns the bytes as stored. Tests use the pair to tell content from encryption.
std::string decrypt(const fs::path& path)
{
    return LocalStorage().openRead(path, Zyr::Crypto::KeyType::Default)->readToString();
}

// Replaces whatever the file held. What openWrite returns is not kept, so it lives only to the end
// of this statement and a caller can read the file straight afterwards.
void writeEncrypted(const fs::path& path, const std::string& text)
{
    LocalStorage().openWrite(path, Zyr::Crypto::KeyType::Default, path, LocalStorage::Truncate)
        ->get()
        .write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The usual path through a test is makeRequest, then watch, then any settings on the request, then
// exchange. GoogleTest builds a new fixture for each test, so the server's counters and the
// sentinel's count start afresh.
class RequestExchangeTest : public ::testing::Test {
protected:
    // The cast gives null for any other kind of request, and callers use the result unchecked, so
    // the server passed to Request::create has to produce a TestRequest.
    boost::shared_ptr<TestRequest> makeRequest(const std::string& path = "/device/x")
    {
        return boost::dynamic_pointer_cast<TestRequest>(Request::create(server, path));
    }

    // Journals every signal, with a processor, and holds a sentinel in a
    // slot so a test can see the slots released.
    void watch(const RequestPtr& request, Journal& journal)
    {
        auto& signals = request->getSignals();
        signals.postDataFileClosed.connect([&journal](const RequestPtr&) { journal.add("postDataFileClosed"); });
        signals.success.connect([&journal](const RequestPtr&) { journal.add("success"); });
        signals.notModified.connect([&journal](const RequestPtr&) { journal.add("notModified"); });
        signals.failure.connect([&journal](const RequestPtr&) { journal.add("failure"); });
        // The init-capture copies the shared pointer into the slot, which raises the sentinel's
        // count above one for as long as the slot exists. The journal is captured by reference, as
        // in the other slots, so it must live until they are gone.
        signals.closed.connect([&journal, held = sentinel](const RequestPtr&) { journal.add("closed"); });
        request->addProcessor(boost::make_shared<JournalProcessor>(journal));
    }

    // Plays the script through the queue and waits for the close.
    void exchange(const boost::shared_ptr<TestRequest>& request, TestRequest::Script script, Journal& journal)
    {
        // The script goes in before the request is queued, because the queue may start the request
        // as soon as it has it.
        request->play(std::move(script));
        request->enqueue(RequestPriority::Normal);
        // A failed ASSERT in this helper leaves only the helper; the calling test goes on to its
        // own checks.
        ASSERT_TRUE(VelmorTest::waitUntil([&] { return journal.closed(); }));
        // "closed" is journaled from inside the signal, when the slots still exist, so seeing it
        // does not prove they were released. The count falls back to one when only the fixture
        // holds the sentinel. Any other watched request that is still open would keep it higher.
        ASSERT_TRUE(VelmorTest::waitUntil([&] { return sentinel.use_count() == 1; }));
        // Waits for the scripted transport too, since a script may hold references to the test's
        // local variables, as the beforeChunk hook further down does.
        request->waitPlayed();
    }

    boost::shared_ptr<TestServer> server = boost::make_shared<TestServer>();
    boost::shared_ptr<int> sentinel = boost::make_shared<int>(0);
};

// Each row fixes three things together: the exact order of events, the final status and the thread
// that every event ran on. Comparing the whole list also catches a signal that fires twice or one
// that should have stayed silent.
TEST_F(RequestExchangeTest, SignalsFireOnceInOrderOnTheCloseThreadAndAreDropped)
{
    struct Case {
        const char* name;
        TestRequest::Script script;
        bool async;
        bool conditional;
        Events events;
        Request::Status status;
        const char* thread;
    };
    TestRequest::Script good;
    good.chunks = {"{}"};
    TestRequest::Script notModified;
    notModified.code = 304;
    // Two chunks with a failure after one: "a" is delivered, then the connection breaks before
    // "b". The stream therefore never ends properly, and the row expects no "streamEnded".
    TestRequest::Script broken;
    broken.chunks = {"a", "b"};
    broken.failure = std::string("connection reset");
    broken.failAfterChunks = 1;
    // The async flag moves a good close from MainWorkerQueue to Background. The failed row sets
    // the flag as well and still expects MainWorkerQueue, so the flag matters only for success.
    // The 304 row has no "streamEnded", as there is no new body to finish.
    const std::vector<Case> cases{
        {"good", good, false, false, {"postDataFileClosed", "streamEnded", "success", "closed"}, Request::goodClosed,
         "MainWorkerQueue"},
        {"good, async", good, true, false, {"postDataFileClosed", "streamEnded", "success", "closed"},
         Request::goodClosed, "Background"},
        {"not modified", notModified, false, true, {"postDataFileClosed", "notModified", "closed"},
         Request::goodClosed, "MainWorkerQueue"},
        {"failed", broken, true, false, {"postDataFileClosed", "failure", "closed"}, Request::badClosed,
         "MainWorkerQueue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Journal journal;
        auto request = makeRequest();
        watch(request, journal);
        request->setHandleCloseActionsAsync(c.async);
        // A 304 is an answer to a conditional request, so that row sends an ETag for the server to
        // confirm.
        if (c.conditional)
            request->setRequestETag("v7");
        exchange(request, c.script, journal);
        EXPECT_EQ(journal.events(), c.events);
        // The processor journals its thread as well, so this covers "streamEnded" along with the
        // signals.
        for (const auto& thread : journal.threads())
            EXPECT_EQ(thread, c.thread);
        EXPECT_EQ(request->getStatus(), c.status);
    }
    // One close for each row of the table, so adding a row means raising this number.
    EXPECT_EQ(server->closedRequests.load(), 4); // the server's own slot ran too
}

// Of these codes only those in the 2xx range succeed. 101 and 301 are not errors in HTTP, yet here
// they fail just like 401 and 502. The scripts have no body, so the code alone decides.
TEST_F(RequestExchangeTest, ResponseCodesDecideTheOutcome)
{
    const std::vector<std::pair<int, bool>> cases{{101, false}, {301, false}, {401, false}, {502, false},
                                                  {202, true},  {226, true}};
    for (const auto& [code, good] : cases) {
        SCOPED_TRACE(code);
        Journal journal;
        auto request = makeRequest();
        watch(request, journal);
        TestRequest::Script script;
        script.code = code;
        exchange(request, script, journal);
        EXPECT_EQ(request->getHttpResponseCode(), code);
        EXPECT_EQ(request->getStatus(), good ? Request::goodClosed : Request::badClosed);
        const Events events = journal.events();
        // Exactly one signal of the expected kind: 226 must give one "success", 301 one "failure".
        EXPECT_EQ(std::count(events.begin(), events.end(), good ? "success" : "failure"), 1);
        // With no Warning header in the script, a failure gets the generic text with its code,
        // such as "(response code 401)". A good response leaves the message empty.
        EXPECT_EQ(request->getErrorMessage(),
                  good ? "" : "Error connecting to server (response code " + std::to_string(code) + ")");
    }
}

TEST_F(RequestExchangeTest, NotModifiedLeavesTheSavedFileByteForByte)
{
    const fs::path target = DataPaths::getDocumentPath() / "cache" / "doc-1";
    writeEncrypted(target, "the version we have");
    // The stored bytes are kept for the comparison, not the decrypted text, so a rewrite that
    // changed the ciphertext but not the content would fail the test.
    const std::string before = VelmorTest::readFile(target);

    Journal journal;
    auto request = makeRequest();
    watch(request, journal);
    request->setRequestETag("v7");
    request->saveTo(target, Zyr::Crypto::KeyType::Default);
    // The ETag shows up as a header before the request is queued, so a caller can check it without
    // any exchange.
    EXPECT_EQ(request->getRequestHeaders().at("If-None-Match"), "v7");
    TestRequest::Script script;
    script.code = 304;
    script.headers = {{"ETag", "v7"}};
    exchange(request, script, journal);

    EXPECT_TRUE(request->isResponseNotModified());
    EXPECT_EQ(request->getResponseETag(), "v7");
    EXPECT_EQ(VelmorTest::readFile(target), before);
    // After a 304 the path is still handed out, and it leads to the version saved earlier.
    EXPECT_EQ(request->getFilePath(), target);
}

TEST_F(RequestExchangeTest, AProbableSizeDrivesTheDownloadStage)
{
    // One capture spans all rows. Each warning contains its own size text, so a row finds its own
    // line and not one from an earlier row.
    CoreLogCapture log;
    struct Case {
        std::string size;
        const char* warning; // empty: usable
    };
    const std::vector<Case> cases{{"2048", ""},
                                  {"12x", "Expected content length 12x was unparsable"},
                                  {"-7", "Expected content length -7 was not usable"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        auto stage = boost::make_shared<ItemProgressStage>("download", ProgressStage::Download);
        // Starts the stage at 5 of 10, so a stage left alone can be told from one that was reset
        // to zero.
        stage->reset(5, 10);
        Journal journal;
        auto request = makeRequest();
        watch(request, journal);
        request->setDownloadProgress(stage);
        TestRequest::Script script;
        script.headers = {{"Velmor-Probable-Size", c.size}};
        // Three chunks of 512 bytes make 1536, deliberately short of the announced 2048. The total
        // can then only have come from the header and the done count only from the body.
        script.chunks = {std::string(512, 'a'), std::string(512, 'b'), std::string(512, 'c')};
        exchange(request, script, journal);
        if (*c.warning == '\0') {
            EXPECT_EQ(request->getExpectedContentLength(), std::int64_t{2048});
            EXPECT_EQ(stage->getTotalItems(), 2048);
            EXPECT_EQ(stage->getDoneItems(), 1536);
        } else {
            // An unusable size leaves the optional empty. "12x" must not be read as 12, and "-7"
            // parses as a number but is no length, hence the two different warnings.
            EXPECT_FALSE(request->getExpectedContentLength());
            EXPECT_EQ(stage->getDoneItems(), 5); // neither reset nor advanced
            const auto lines = log.matching(c.warning);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].level, "WARN");
            EXPECT_EQ(lines[0].channel, "Request");
        }
    }
}

// The same header goes out with both codes. On 502 it replaces the generic "Error connecting to
// server" text; on 201 it is ignored.
TEST_F(RequestExchangeTest, AWarningBecomesTheFailureTextOfABadResponseOnly)
{
    for (const int code : {502, 201}) {
        SCOPED_TRACE(code);
        auto stage = boost::make_shared<ItemProgressStage>("download", ProgressStage::Download);
        Journal journal;
        auto request = makeRequest();
        watch(request, journal);
        request->setDownloadProgress(stage);
        TestRequest::Script script;
        script.code = code;
        script.headers = {{"Warning", "upstream down"}};
        exchange(request, script, journal);
        EXPECT_EQ(request->getErrorMessage(), code == 502 ? "upstream down" : "");
        // The progress stage must agree with the request: it carries the same text on failure and
        // no error at all, rather than an empty one, on success.
        EXPECT_EQ(stage->getError(), code == 502 ? boost::optional<std::string>("upstream down") : boost::none);
    }
}

TEST_F(RequestExchangeTest, TheResponseFileAppearsOnlyAfterTheCloseAndDecryptsThere)
{
    const fs::path target = DataPaths::getDocumentPath() / "files" / "report.pdf";
    // An older file is in place first, so a replacement that comes too early shows up as changed
    // content.
    writeEncrypted(target, "an older version");
    const std::vector<std::string> chunks{"alpha-", "beta-", "gamma"};

    Journal journal;
    auto request = makeRequest();
    watch(request, journal);
    request->saveTo(target, Zyr::Crypto::KeyType::Default);
    // Atomic because the hook below runs on the transport's thread while the test waits on its
    // own.
    std::atomic<int> conflicts{0};
    std::atomic<bool> replacedEarly{false};
    TestRequest::Script script;
    script.chunks = chunks;
    // Runs before each chunk. Nothing has arrived at index 0, so it looks only at indexes 1 and 2,
    // which is why two conflicts are expected at the end.
    script.beforeChunk = [&](std::size_t i) {
        if (i == 0)
            return;
        // While the download is under way, asking for the path has to throw, so that nobody opens
        // a file that is about to change. If it did not throw, the counter would stay below two.
        try {
            request->getFilePath();
        } catch (const Request::FileIOConflict&) {
            ++conflicts;
        }
        // The old content must still decrypt in the middle of the download. The result is kept in
        // a flag and asserted after the exchange.
        if (decrypt(target) != "an older version")
            replacedEarly = true;
    };
    exchange(request, script, journal);

    EXPECT_EQ(conflicts.load(), 2);
    EXPECT_FALSE(replacedEarly.load());
    EXPECT_EQ(request->getFilePath(), target);
    EXPECT_EQ(decrypt(target), "alpha-beta-gamma");
    EXPECT_NE(VelmorTest::readFile(target), "alpha-beta-gamma"); // stored encrypted
    // The hash covers the plain body as received, not the encrypted bytes on disk.
    EXPECT_EQ(request->getResponseHash(), responseSha1("alpha-beta-gamma"));
}

TEST_F(RequestExchangeTest, AFailedDownloadLeavesNoFileBehind)
{
    const fs::path target = DataPaths::getDocumentPath() / "files" / "never.pdf";
    // The temporary folder is listed before and after, so files left there by something else do
    // not disturb the result.
    const auto tempsBefore = filesUnder(DataPaths::getTempPath());
    Journal journal;
    auto request = makeRequest();
    watch(request, journal);
    request->saveTo(target, Zyr::Crypto::KeyType::Default);
    TestRequest::Script script;
    script.chunks = {"one", "two", "three"};
    script.failure = std::string("connection reset");
    // Two of the three chunks arrive before the break, so the request fails with data already
    // received and any partial file has to be cleaned up.
    script.failAfterChunks = 2;
    exchange(request, script, journal);

    EXPECT_EQ(journal.events(), (Events{"postDataFileClosed", "failure", "closed"}));
    EXPECT_EQ(request->getErrorMessage(), "connection reset");
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(filesUnder(DataPaths::getTempPath()), tempsBefore);
}

// Neither saveTo nor watch is called, so no file and no processor consumes the body. The hash must
// be computed all the same.
TEST_F(RequestExchangeTest, TheResponseHashCoversTheBodyWithoutFileOrProcessor)
{
    auto request = makeRequest();
    Journal journal;
    request->getSignals().closed.connect([&](const RequestPtr&) { journal.add("closed"); });
    TestRequest::Script script;
    // The chunks join to "abc", and the expected value is the well-known SHA-1 of that text. The
    // empty chunk in the middle must change nothing.
    script.chunks = {"ab", "", "c"};
    request->play(script);
    request->enqueue(RequestPriority::Normal);
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return journal.closed(); }));
    request->waitPlayed();
    EXPECT_EQ(request->getResponseHash(), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

// A script without chunks gives a good response with no data. Where no file exists, one is created
// that decrypts to an empty string; where one exists, it is kept, so an empty answer cannot wipe
// saved content.
TEST_F(RequestExchangeTest, AnEmptyBodyWritesAnEmptyFileOnlyWhereNoneExists)
{
    CoreLogCapture log;
    const fs::path fresh = DataPaths::getDocumentPath() / "files" / "empty";
    const fs::path existing = DataPaths::getDocumentPath() / "files" / "kept";
    writeEncrypted(existing, "keep me");
    for (const auto& target : {fresh, existing}) {
        Journal journal;
        auto request = makeRequest();
        watch(request, journal);
        request->saveTo(target, Zyr::Crypto::KeyType::Default);
        exchange(request, TestRequest::Script(), journal);
        EXPECT_EQ(request->getStatus(), Request::goodClosed);
    }
    EXPECT_EQ(decrypt(fresh), "");
    EXPECT_EQ(decrypt(existing), "keep me");
    // Each of the two outcomes logs its own line once, naming the full path.
    EXPECT_EQ(log.matching("Writing empty file to: " + fresh.string()).size(), 1u);
    EXPECT_EQ(log.matching("No output stream from request and path already exists: " + existing.string()).size(), 1u);
}

TEST_F(RequestExchangeTest, SaveToAndGetFilePathRefuseMisuse)
{
    CoreLogCapture log;
    auto request = makeRequest();
    // Without an earlier saveTo there is no path to give, which is a different exception from the
    // conflict during a download.
    EXPECT_THROW(request->getFilePath(), Request::DownloadPathNotSet);
    request->saveTo("/first", Zyr::Crypto::KeyType::Default);
    try {
        request->saveTo("/second", Zyr::Crypto::KeyType::Unencrypted);
        ADD_FAILURE() << "no exception";
    } catch (const Request::DownloadPathAlreadySet& error) {
        // get_error_info returns a null pointer when the value was not attached, so this is
        // asserted before the pointer is followed.
        ASSERT_TRUE(boost::get_error_info<Request::errinfo_path>(error));
        EXPECT_EQ(*boost::get_error_info<Request::errinfo_path>(error), "/second");
        EXPECT_EQ(*boost::get_error_info<Request::errinfo_url>(error), request->getUrl());
    }
    // The refused call changes nothing: the first path stands. It can be read here because no
    // download is running.
    EXPECT_EQ(request->getFilePath(), "/first");
    EXPECT_EQ(log.matching("Setting output path /second, but previous path /first wasn't empty!").size(), 1u);
}

// ---------------------------------------------------------------- bodies

class RequestBodyTest : public RequestExchangeTest {
protected:
    // The name serves as both the file name and the JSON content, so the bytes a request sends
    // reveal which body it took. The file is written with the default key, the one a request
    // assumes when setScrambledPostDataFile is given none.
    fs::path makeBody(const std::string& name)
    {
        const fs::path path = DataPaths::getPostDataPath() / "bodies" / name;
        writeEncrypted(path, R"({"body": ")" + name + "\"}");
        return path;
    }
};

// Every row sets a body, runs to its close and then checks whether the file remains. Only the
// delete flag may decide that: success, failure and cancellation all delete a flagged body, and an
// unflagged one stays.
TEST_F(RequestBodyTest, ABodyWithTheDeleteFlagGoesWhateverTheOutcome)
{
    // Four silent requests keep the queue full, so the cancelled one waits.
    std::vector<boost::shared_ptr<TestRequest>> blockers;
    auto fillQueue = [&] {
        for (int i = 0; i < 4; ++i) {
            auto blocker = makeRequest();
            TestRequest::Script silent;
            silent.silent = true;
            blocker->play(silent);
            blocker->enqueue(RequestPriority::Highest);
            blockers.push_back(blocker);
        }
        // Being queued is not enough. All four must be in progress before the next request can be
        // relied on to wait.
        ASSERT_TRUE(VelmorTest::waitUntil([&] { return server->requestQueue()->progressingRequests().size() == 4; }));
    };

    struct Case {
        const char* name;
        int code;
        bool deleteFlag;
        bool cancel;
    };
    // The cancelled one last: its blockers keep the queue full.
    const std::vector<Case> cases{{"success", 200, true, false},
                                  {"failure", 500, true, false},
                                  {"kept without the flag", 200, false, false},
                                  {"cancel while waiting", 200, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path body = makeBody(c.name);
        Journal journal;
        auto request = makeRequest();
        watch(request, journal);
        request->setScrambledPostDataFile(body, Request::JsonPostData(), c.deleteFlag);
        EXPECT_TRUE(request->isPost());
        EXPECT_EQ(request->getPostDataType(), "application/json");
        TestRequest::Script script;
        script.code = c.code;
        request->play(script);
        // Done only when the cancel row is reached, because the earlier rows need a free place in
        // the queue to run at all.
        if (c.cancel && blockers.empty())
            fillQueue();
        request->enqueue(RequestPriority::Normal);
        if (c.cancel) {
            // Cancelling waits for the enqueued status, so that it hits a request which is in the
            // queue but not yet started.
            ASSERT_TRUE(VelmorTest::waitUntil([&] { return request->getStatus() == Request::enqueued; }));
            request->cancel();
        }
        ASSERT_TRUE(VelmorTest::waitUntil([&] { return journal.closed(); }));
        request->waitPlayed();
        EXPECT_EQ(fs::exists(body), !c.deleteFlag);
        if (c.cancel) {
            EXPECT_EQ(request->getErrorMessage(), "Cancelled");
            EXPECT_EQ(request->getStatus(), Request::badClosed);
            // No start means the transport never saw the request, so the body was deleted by the
            // close alone. That is also why this row does not look at the sent body.
            EXPECT_EQ(request->starts.load(), 0);
        } else {
            EXPECT_EQ(request->sentBody(), R"({"body": ")" + std::string(c.name) + "\"}");
        }
    }
}

// Unlike a second saveTo, a second body does not throw: the call is logged as an error and
// ignored. It differs from the first in path, type, flag and key, so a partial takeover would show
// in one of the checks below.
TEST_F(RequestBodyTest, ASecondBodyIsRefusedNamingItsPath)
{
    CoreLogCapture log;
    auto request = makeRequest();
    const fs::path first = makeBody("first");
    const fs::path second = makeBody("second");
    request->setScrambledPostDataFile(first, Request::MultipartFormPostData(), false);
    request->setScrambledPostDataFile(second, "text/plain", true, Zyr::Crypto::KeyType::Unencrypted);
    EXPECT_EQ(request->getScrambledPostDataFile(), first);
    EXPECT_EQ(request->getPostDataType(), "multipart/form-data; boundary=frontier");
    EXPECT_EQ(request->getPostDataKeyType(), Zyr::Crypto::KeyType::Default);
    const auto lines = log.matching("Tried to set post data " + second.string()
                                    + " on a request that already had multipart/form-data; boundary=frontier data");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "ERROR");

    // isPost follows the data type, so clearing the type is enough to make the request stop being
    // a POST.
    request->setPostDataType("");
    EXPECT_FALSE(request->isPost());
}

// Calls doStart directly instead of going through the queue, so the exception reaches the test on
// its own thread.
TEST_F(RequestBodyTest, ABodyDeletedBeforeTheStartMakesDoStartThrow)
{
    auto request = makeRequest();
    const fs::path body = makeBody("vanishing");
    request->setScrambledPostDataFile(body, Request::JsonPostData(), true);
    request->play(TestRequest::Script());
    // Removed only after the request has accepted it, so it is the start that has to notice the
    // loss.
    fs::remove(body);
    try {
        request->doStart();
        ADD_FAILURE() << "no exception";
    } catch (const Request::PostDataNotFound& error) {
        ASSERT_TRUE(boost::get_error_info<Request::errinfo_url>(error));
        EXPECT_EQ(*boost::get_error_info<Request::errinfo_url>(error), request->getUrl());
        ASSERT_TRUE(boost::get_error_info<Request::errinfo_path>(error));
        EXPECT_EQ(*boost::get_error_info<Request::errinfo_path>(error), body);
    }
}

} // namespace
