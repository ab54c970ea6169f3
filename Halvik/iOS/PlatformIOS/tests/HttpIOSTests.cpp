/*
 * Runs the HTTP client against a loopback server and checks both what the caller gets back and
 * what the server saw. Each test scripts replies by method and path, starts requests through the
 * fixture's client, and passes the promise to settle(), which waits and turns it into a response
 * or an HttpError. Progress events and callbacks arrive on other threads, so tests guard what they
 * collect and wait for it. The fixture also changes a process-wide trust anchor and an environment
 * variable, which it must put back. The last test takes the client from the platform factory.
 */
#include "Halvik/Async/OperationQueue.h"
#include "Halvik/Async/WorkQueues.h"
#include "Halvik/Platform/Platform.h"
#include "Halvik/Platform/PlatformServices.h"
#include "Halvik/Platform/Http/HttpError.h"
#include "Halvik/Platform/Http/HttpResponse.h"
#include "Halvik/iOS/PlatformIOS/BytesIOS.h"
#include "Halvik/iOS/PlatformIOS/FilesystemIOS.h"
#include "Halvik/iOS/PlatformIOS/HttpIOS.h"
#include "Halvik/iOS/PlatformIOS/HttpRequestIOS.h"
#include "Halvik/iOS/PlatformIOS/JsonIOS.h"
#include "Halvik/iOS/PlatformIOS/UserFolders.h"
#include "TestSupport/Loopback/LoopbackServer.h"
#include "TestSupport/TestSupport.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <map>
#include <set>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using Halvik::HttpError;
using Halvik::HttpMethod;
using Halvik::HttpRequestPtr;
using Halvik::HttpResponsePromisePtr;
using Halvik::HttpResponsePtr;
using VelmorTest::LoopbackServer;
using VelmorTest::Reply;

// Well above the two-second read timeouts set in the tests, and below the client's default read
// timeout of 180 seconds, so a request that hangs fails its test here first.
constexpr auto kSettleLimit = std::chrono::seconds(60);

// After a normal settlement one of the two is set. Both stay empty if the promise was rejected
// with a different type, which settle() reports as a failure.
struct RequestOutcome {
    HttpResponsePtr response;
    std::optional<HttpError> error;
};

// Blocks until the promise is no longer pending and then reads it, with getValue() throwing the
// rejection. EXPECT is used because the ASSERT macros need a function that returns void.
RequestOutcome settle(const HttpResponsePromisePtr& promise)
{
    // Many tests reject on purpose, and a rejection that no callback handles would otherwise be
    // logged.
    promise->setLogUnhandledFailures(false);
    EXPECT_TRUE(VelmorTest::waitUntil([&] { return !promise->pending(); }, kSettleLimit));
    RequestOutcome outcome;
    try {
        outcome.response = promise->getValue();
    } catch (const HttpError& error) {
        outcome.error = error;
    } catch (...) {
        ADD_FAILURE() << "rejected with something other than an HttpError";
    }
    return outcome;
}

// The leftover temporary files of download tasks.
int downloadLeftovers()
{
    int count = 0;
    boost::system::error_code ignored;
    // With an error code the iterator does not throw. A folder that cannot be opened gives the end
    // iterator at once, and the count is 0.
    for (boost::filesystem::directory_iterator it(Halvik::UserFolders::temporaryDirectory(), ignored), end; it != end;
         it.increment(ignored)) {
        // Searching backwards from position 0 can match at the very start only, so this tests for
        // the prefix without scanning the whole name.
        count += it->path().filename().string().rfind("http-download-", 0) == 0 ? 1 : 0;
    }
    return count;
}

class HttpIOSTest : public ::testing::Test {
protected:
    // The members are already constructed when this body runs, but no request has started, so the
    // anchor and the temporary folder are in place before the first transfer. The old variable is
    // copied into a string because setenv may invalidate the pointer that getenv returned.
    HttpIOSTest()
    {
        Halvik::HttpIOS::setTestAnchorFile(server.anchorFile());
        // A temporary folder of the test's own: tests of other processes
        // download into the shared one at the same time.
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) {
            oldRuntime = old;
        }
        const boost::filesystem::path runtime = scratch.path() / "runtime";
        boost::filesystem::create_directories(runtime);
        // The XDG rules ask for a runtime folder that its owner alone can access.
        boost::filesystem::permissions(runtime, boost::filesystem::owner_all);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    ~HttpIOSTest() override
    {
        // The client goes first, while the server, the anchor and the runtime folder it may be
        // using still exist. The remaining members are destroyed after this body, in reverse
        // order.
        client.reset();
        Halvik::HttpIOS::setTestAnchorFile({});
        if (oldRuntime) {
            ::setenv("XDG_RUNTIME_DIR", oldRuntime->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }

    HttpRequestPtr request(const std::string& path, HttpMethod method = HttpMethod::GET)
    {
        return client->makeRequest(method, server.url(path));
    }
    Halvik::FilePathPtr path(const boost::filesystem::path& p) { return std::make_shared<Halvik::FilePath>(p.string(), filesystem); }

    VelmorTest::TempDir scratch;
    std::optional<std::string> oldRuntime;
    // Takes its folder from scratch, so it must be declared after it. It is then also destroyed
    // before the folder is removed.
    LoopbackServer server{scratch.path()};
    std::shared_ptr<Halvik::FilesystemIOS> filesystem = std::make_shared<Halvik::FilesystemIOS>();
    std::shared_ptr<Halvik::JsonService> json = std::make_shared<Halvik::JsonIOS>(filesystem);
    std::shared_ptr<Halvik::HttpIOS> client = std::make_shared<Halvik::HttpIOS>(json);
};

TEST_F(HttpIOSTest, ClientDefaults)
{
    EXPECT_EQ(client->queue()->name(), "HttpIOS operation queue");
    EXPECT_EQ(client->queue()->maxConcurrentOperationCount(), 1);
    EXPECT_EQ(client->DefaultConnectTimeoutMillis(), 15000);
    EXPECT_EQ(client->DefaultReadTimeoutMillis(), 180000);
    EXPECT_TRUE(client->currentRequests().empty());
    // Making a request does not start it: it has no task, no expected size and no bytes sent. It
    // does not count among the current requests either.
    auto made = std::dynamic_pointer_cast<Halvik::HttpRequestIOS>(request("/x"));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->jsonService(), json);
    EXPECT_EQ(made->http(), client);
    EXPECT_EQ(made->CountOfBytesSent(), 0);
    EXPECT_FALSE(made->CountOfBytesExpectedToReceive());
    EXPECT_FALSE(made->task());
}

TEST_F(HttpIOSTest, GetResolvesWithStatusTypeJsonAndJoinedHeaders)
{
    // The repeated headers differ on purpose. X-Trace comes twice and is joined to "a,b", whereas
    // the two spellings of ETag are one header, of which the later value "v8" is reported. The
    // content type is expected without its charset.
    Reply doc = Reply::text(200, "{\"a\": 1}",
                            {{"ETag", "\"v7\""}, {"X-Trace", "a"}, {"X-Trace", "b"}, {"Etag", "\"v8\""},
                             {"Content-Type", "application/json; charset=utf-8"}});
    doc.informational = {{103, {{"Link", "</early>"}}}};
    server.reply("GET", "/doc", doc);
    auto outcome = settle(request("/doc")->start());
    ASSERT_TRUE(outcome.response);
    const auto& response = *outcome.response;
    EXPECT_TRUE(response.Success());
    EXPECT_EQ(response.StatusCode(), 200);
    EXPECT_EQ(response.ContentType(), "application/json");
    EXPECT_EQ(response.getJson(), (Halvik::JsonObject{{"a", 1}}));
    EXPECT_EQ(response.Headers().at("x-trace"), "a,b");
    EXPECT_EQ(response.Etag(), "\"v8\"");
    EXPECT_EQ(response.Headers().count("link"), 0u) << "the 1xx head is not the response's";
    EXPECT_EQ(response.ErrorMessage(), std::nullopt);
    EXPECT_TRUE(client->currentRequests().empty());
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_FALSE(server.requests()[0].hasHeader("Content-Type"));
    EXPECT_FALSE(server.requests()[0].hasHeader("Cookie"));
}

TEST_F(HttpIOSTest, NotFoundRejectsWithTheResponseAndItsBody)
{
    server.reply("GET", "/missing", Reply::text(404, "missing"));
    auto outcome = settle(request("/missing")->start());
    // A bad status rejects the promise but keeps the answer: the error carries 404, the response
    // and its body. Transfer faults in the tests below give status 0 instead.
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->StatusCode(), 404);
    ASSERT_TRUE(outcome.error->Response());
    EXPECT_FALSE(outcome.error->Response()->Success());
    EXPECT_EQ(outcome.error->Response()->ContentAsString(), "missing");
    EXPECT_EQ(outcome.error->toString(),
              "HttpError(status:404, message:none, url:" + server.url("/missing") + ", cause:none)");
}

TEST_F(HttpIOSTest, PostBodiesFollowTheirPrecedence)
{
    // The length is passed because the text contains a null byte: 4 + 1 + 5 = 10. Without it the
    // string would end after "file", and the test could not show that binary content survives.
    VelmorTest::writeFile(scratch / "upload.bin", std::string("file\0bytes", 10));
    const Halvik::JsonObject object{{"k", "v"}};
    const std::string jsonText = *json->stringify(object);
    struct Case {
        std::string name;
        HttpMethod method;
        bool file;
        bool missingFile;
        bool withJson;
        bool withBody;
        Halvik::HttpHeaderMap headers;
        std::optional<std::string> expectedBody; // absent: no body and no Content-Type
    };
    // A file wins over JSON, and JSON over a raw body. A file that is missing still wins and sends
    // an empty body, without falling back to the JSON. The content type set on the request
    // replaces one given among the headers, and a GET drops both body and content type.
    const Case cases[] = {
        {"file-over-json", HttpMethod::POST, true, false, true, true, {}, std::string("file\0bytes", 10)},
        {"json-over-body", HttpMethod::POST, false, false, true, true, {}, jsonText},
        {"body-only", HttpMethod::POST, false, false, false, true, {{"content-type", "x/replaced"}}, "raw"},
        {"missing-file", HttpMethod::POST, false, true, true, true, {}, ""},
        {"get-has-no-body", HttpMethod::GET, false, false, false, true, {{"X-Kept", "1"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply(c.method == HttpMethod::POST ? "POST" : "GET", "/" + c.name, Reply::text(200, "ok"));
        auto r = request("/" + c.name, c.method);
        r->setContentType("text/x-test");
        r->setHeaders(c.headers);
        if (c.file) {
            r->setPostFile(path(scratch / "upload.bin"));
        }
        if (c.missingFile) {
            r->setPostFile(path(scratch / "absent.bin"));
        }
        if (c.withJson) {
            r->setPostJson(object);
        }
        if (c.withBody) {
            r->setPostBody(std::make_shared<Halvik::BytesIOS>(std::string("raw")));
        }
        // Events are counted from another thread than the one that reads the count.
        std::atomic<int> uploadEvents{0};
        auto subscription = r->OnUploadProgress()->subscribe([&](const Halvik::HttpUploadProgressEvent&) { ++uploadEvents; });
        auto outcome = settle(r->start());
        ASSERT_TRUE(outcome.response);
        auto recorded = server.requests().back();
        EXPECT_EQ(recorded.target, "/" + c.name);
        EXPECT_FALSE(recorded.hasHeader("Expect"));
        if (c.expectedBody) {
            EXPECT_EQ(recorded.method, "POST");
            EXPECT_EQ(recorded.body, *c.expectedBody);
            // Counted by hand, since a check for presence would not notice the header being sent
            // twice.
            int contentTypes = 0;
            for (const auto& [name, value] : recorded.headers) {
                if (boost::iequals(name, "Content-Type")) {
                    ++contentTypes;
                    EXPECT_EQ(value, "text/x-test");
                }
            }
            EXPECT_EQ(contentTypes, 1);
            const auto sent = static_cast<std::int64_t>(c.expectedBody->size());
            EXPECT_EQ(r->CountOfBytesExpectedToSend(), sent);
            // The empty body of the missing-file case does not count as a finished upload, even
            // though the request succeeds.
            EXPECT_EQ(r->UploadDone(), sent > 0);
            if (sent > 0) {
                EXPECT_TRUE(VelmorTest::waitUntil([&] { return uploadEvents.load() > 0; }));
            }
        } else {
            EXPECT_EQ(recorded.method, "GET");
            EXPECT_EQ(recorded.bodyBytes, 0u);
            EXPECT_FALSE(recorded.hasHeader("Content-Type"));
            EXPECT_EQ(recorded.header("X-Kept"), "1");
            EXPECT_FALSE(r->UploadDone());
        }
    }
}

TEST_F(HttpIOSTest, UnsafeHeaderFieldsAreNotSent)
{
    server.reply("GET", "/h", Reply::text(200, "ok"));
    auto r = request("/h");
    // Three fields are malformed: a line break in the value, a line break in the name and a space
    // in the name. Each is dropped whole, so X-Bad is absent too and not sent with a shortened
    // value, while the request itself still goes out.
    r->setHeaders({{"X-Good", "1"}, {"X-Bad", "a\r\nX-Injected: 1"}, {"X-Bad\r\nX-Other", "2"}, {"X Spaced", "3"}});
    ASSERT_TRUE(settle(r->start()).response);
    auto recorded = server.requests().back();
    EXPECT_EQ(recorded.header("X-Good"), "1");
    EXPECT_FALSE(recorded.hasHeader("X-Injected"));
    EXPECT_FALSE(recorded.hasHeader("X-Bad"));
    EXPECT_FALSE(recorded.hasHeader("X-Other"));
    EXPECT_FALSE(recorded.hasHeader("X Spaced"));
}

TEST_F(HttpIOSTest, ReadTimeoutIsAnInactivityTimeout)
{
    Reply silent;
    silent.neverAnswer = true;
    server.reply("GET", "/silent", silent);
    auto r = request("/silent");
    r->setReadTimeoutMillis(2000);
    const auto began = std::chrono::steady_clock::now();
    auto outcome = settle(r->start());
    const auto took = std::chrono::steady_clock::now() - began;
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->StatusCode(), 0);
    EXPECT_FALSE(outcome.error->ErrorMessage().value_or("").empty());
    EXPECT_EQ(Halvik::errorMessage(outcome.error->Cause()), outcome.error->ErrorMessage());
    // The lower bound shows that the timeout set here was honoured. The upper one leaves room for
    // a slow machine yet stays far below the default of 180 seconds.
    EXPECT_GE(took, std::chrono::seconds(2));
    EXPECT_LE(took, std::chrono::seconds(6));

    // A body that keeps arriving, slower than the timeout in total, is fine.
    Reply slow;
    // 1000 bytes in pieces of 50 make 20 pieces, and 300 ms between them adds up to about 6
    // seconds. That is three times the timeout, but each gap is well within it, so the transfer
    // must succeed.
    slow.generatedSize = 20 * 50;
    slow.pieceSize = 50;
    slow.pause = std::chrono::milliseconds(300);
    server.reply("GET", "/slow", slow);
    auto paced = request("/slow");
    paced->setReadTimeoutMillis(2000);
    auto slowOutcome = settle(paced->start());
    ASSERT_TRUE(slowOutcome.response);
    EXPECT_EQ(slowOutcome.response->Content()->count(), 1000);
}

TEST_F(HttpIOSTest, TransferFaultsRejectWithStatusZero)
{
    Reply cut;
    // The reply announces 200000 bytes and the connection closes after 1000. The partial body must
    // not be taken for a complete answer.
    cut.generatedSize = 200000;
    cut.closeAfter = 1000;
    server.reply("GET", "/cut", cut);
    auto closed = settle(request("/cut")->start());
    ASSERT_TRUE(closed.error);
    EXPECT_EQ(closed.error->StatusCode(), 0);
    EXPECT_TRUE(closed.error->Cause());

    server.reply("GET", "/any", Reply::text(200, "ok"));
    server.setWrongCertificate(true);
    // The path has a valid reply, so only the certificate can stop the request. An unchanged count
    // shows that the handshake failed before a request was sent.
    const int linesBefore = server.requestLines();
    auto refused = settle(request("/any")->start());
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->StatusCode(), 0);
    EXPECT_EQ(server.requestLines(), linesBefore);
}

TEST_F(HttpIOSTest, RedirectsAreFollowedToHttpsOnly)
{
    server.reply("GET", "/final", Reply::text(200, "final", {{"X-Final", "1"}}));
    server.reply("GET", "/moved", Reply::text(302, "", {{"Location", server.url("/final")}, {"X-First", "1"}}));
    auto followed = settle(request("/moved")->start());
    ASSERT_TRUE(followed.response);
    EXPECT_EQ(followed.response->StatusCode(), 200);
    EXPECT_EQ(followed.response->ContentAsString(), "final");
    EXPECT_EQ(followed.response->Headers().count("x-final"), 1u);
    EXPECT_EQ(followed.response->Headers().count("x-first"), 0u);

    // A redirect status with no Location leaves nowhere to go, so the 302 itself becomes the
    // response, and it resolves instead of rejecting.
    server.reply("GET", "/nowhere", Reply::text(302, "no location"));
    auto unfollowed = settle(request("/nowhere")->start());
    ASSERT_TRUE(unfollowed.response);
    EXPECT_EQ(unfollowed.response->StatusCode(), 302);

    // This listener speaks no TLS and just counts connections. Zero shows that the client turned
    // down the plain address before connecting, not after.
    const unsigned short plainPort = server.startRecordingListener();
    server.reply("GET", "/to-http",
                 Reply::text(302, "", {{"Location", "http://127.0.0.1:" + std::to_string(plainPort) + "/x"}}));
    auto downgraded = settle(request("/to-http")->start());
    ASSERT_TRUE(downgraded.error);
    EXPECT_EQ(downgraded.error->StatusCode(), 0);
    EXPECT_EQ(server.recordingListenerConnections(), 0);

    boost::filesystem::create_directories(scratch / "stranger");
    // A second server with its own folder and thus its own anchor, which the client was not given.
    // The redirect target is checked as strictly as the first address, so no request reaches it.
    LoopbackServer stranger(scratch / "stranger");
    stranger.reply("GET", "/x", Reply::text(200, "stranger"));
    server.reply("GET", "/to-stranger", Reply::text(302, "", {{"Location", stranger.url("/x")}}));
    auto untrusted = settle(request("/to-stranger")->start());
    ASSERT_TRUE(untrusted.error);
    EXPECT_EQ(untrusted.error->StatusCode(), 0);
    EXPECT_EQ(stranger.requestLines(), 0);

    // /hop/<n> sends on to /hop/<n+1> until /hop/<last>.
    std::atomic<int> last{10};
    // The handler runs on the server's side and refers to a local variable, so that variable is
    // atomic and no such request may outlast the test. Five characters are skipped to get past
    // "/hop/".
    server.route("GET", "/hop/*", [&](const VelmorTest::RecordedRequest& recorded) {
        const int n = std::stoi(recorded.target.substr(5));
        if (n >= last.load()) {
            return Reply::text(200, "arrived");
        }
        return Reply::text(302, "", {{"Location", server.url("/hop/" + std::to_string(n + 1))}});
    });
    // With last at 10, hops 0 to 9 each redirect and hop 10 answers, which makes ten redirects.
    // Raising it to 11 needs one more, and that request fails, so ten is the limit.
    auto tenHops = settle(request("/hop/0")->start());
    ASSERT_TRUE(tenHops.response);
    EXPECT_EQ(tenHops.response->ContentAsString(), "arrived");
    last = 11;
    auto elevenHops = settle(request("/hop/0")->start());
    ASSERT_TRUE(elevenHops.error);
    EXPECT_EQ(elevenHops.error->StatusCode(), 0);
}

TEST_F(HttpIOSTest, RefusedUrlsAndRequests)
{
    // Each of the three attempts is refused for a different reason: the scheme, a space in the
    // host, and a request of a type this client did not make. The connection count at the end
    // shows that none got as far as the network.
    auto ftp = settle(client->makeRequest(HttpMethod::GET, "ftp://127.0.0.1/x")->start());
    ASSERT_TRUE(ftp.error);
    EXPECT_EQ(ftp.error->StatusCode(), 0);

    auto spaced = settle(client->makeRequest(HttpMethod::GET, "http://exa mple")->start());
    ASSERT_TRUE(spaced.error);
    EXPECT_EQ(spaced.error->StatusCode(), 0);
    EXPECT_EQ(spaced.error->ErrorMessage(), "Invalid URL");
    EXPECT_FALSE(spaced.error->Response());

    // Built directly from the base class with an empty link to its client, and handed to start()
    // by the test, because a request from makeRequest would be of the right type.
    auto foreign = std::make_shared<Halvik::AbstractHttpRequest>(HttpMethod::GET, server.url("/x"),
                                                                 std::weak_ptr<Halvik::Http>(), json);
    auto invalid = settle(client->start(foreign));
    ASSERT_TRUE(invalid.error);
    EXPECT_EQ(invalid.error->StatusCode(), 0);
    EXPECT_EQ(invalid.error->ErrorMessage(), "Invalid request");
    EXPECT_FALSE(invalid.error->Cause());
    EXPECT_EQ(server.connectionsAccepted(), 0);
}

TEST_F(HttpIOSTest, DownloadPathReceivesTheBody)
{
    Reply big;
    big.generatedSize = 1 << 20;
    server.reply("GET", "/big", big);
    const int leftoversBefore = downloadLeftovers();
    auto r = request("/big");
    r->setDownloadPath(path(scratch / "big.bin"));
    std::mutex mutex;
    int events = 0;
    int eventsWithData = 0;
    // Progress is reported for a download to a file too, but the events carry no data, since the
    // bytes go to disk. Both counters share one mutex with the checks.
    auto subscription = r->OnDownloadProgress()->subscribe([&](const Halvik::HttpDownloadProgressEvent& event) {
        std::lock_guard<std::mutex> lock(mutex);
        ++events;
        eventsWithData += event.data() ? 1 : 0;
    });
    auto outcome = settle(r->start());
    ASSERT_TRUE(outcome.response);
    EXPECT_FALSE(outcome.response->Content());
    ASSERT_TRUE(outcome.response->ContentPath());
    EXPECT_EQ(outcome.response->ContentPath()->path(), (scratch / "big.bin").string());
    EXPECT_EQ(VelmorTest::readFile(scratch / "big.bin"), LoopbackServer::patternBytes(0, 1 << 20));
    EXPECT_EQ(r->CountOfBytesReceived(), 1 << 20);
    EXPECT_EQ(r->CountOfBytesExpectedToReceive(), 1 << 20);
    // The events are delivered apart from the promise and may come after it. The lock is taken
    // inside the condition so that the handler can get in between two looks.
    EXPECT_TRUE(VelmorTest::waitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return events > 0;
    }));
    // Taken after the wait has ended. Holding it earlier would block both the handler and the
    // condition, which lock the same mutex.
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(eventsWithData, 0);
    EXPECT_EQ(downloadLeftovers(), leftoversBefore);
}

TEST_F(HttpIOSTest, DownloadThatCannotBeMovedFailsAndLeavesNothing)
{
    server.reply("GET", "/file", Reply::text(200, "new content"));
    const int leftoversBefore = downloadLeftovers();

    auto intoMissingFolder = request("/file");
    // The transfer itself succeeds, and moving the finished file is what fails. The promise must
    // reject all the same, and the temporary file must be gone.
    intoMissingFolder->setDownloadPath(path(scratch / "no-such-folder" / "file.txt"));
    auto missing = settle(intoMissingFolder->start());
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->StatusCode(), 0);
    EXPECT_FALSE(missing.error->ErrorMessage().value_or("").empty());
    EXPECT_FALSE(missing.error->Cause());
    EXPECT_EQ(downloadLeftovers(), leftoversBefore);

    VelmorTest::writeFile(scratch / "existing.txt", "old content");
    auto ontoExisting = request("/file");
    // An existing file is not overwritten: the request fails and the old content stays.
    ontoExisting->setDownloadPath(path(scratch / "existing.txt"));
    auto existing = settle(ontoExisting->start());
    ASSERT_TRUE(existing.error);
    EXPECT_EQ(existing.error->StatusCode(), 0);
    EXPECT_FALSE(existing.error->ErrorMessage().value_or("").empty());
    EXPECT_EQ(VelmorTest::readFile(scratch / "existing.txt"), "old content");
    EXPECT_EQ(downloadLeftovers(), leftoversBefore);
}

// Gives an empty string on a thread that is not running an operation of a queue, so such a
// callback would show up in the sets the tests compare.
std::string currentQueueName()
{
    const Halvik::OperationQueue* queue = Halvik::OperationQueue::current();
    return queue ? queue->name() : "";
}

TEST_F(HttpIOSTest, UnbufferedBodyArrivesOnlyThroughEventsInOrder)
{
    Reply body;
    body.generatedSize = 300000;
    body.pieceSize = 10000;
    body.chunked = true;
    server.reply("GET", "/stream", body);
    auto r = request("/stream");
    // Without buffering the response has no content, and the progress events are the sole way to
    // get the body. Joining their data in order of arrival and comparing it with the pattern would
    // reveal a lost, repeated or swapped piece.
    r->setBufferResponse(false);
    auto callerQueue = Halvik::WorkQueues::make("Caller Queue", 1);
    // This queue decides where the promise's callbacks run. Progress events do not follow it: they
    // are expected on "Request Event Queue" alone.
    r->setQueue(callerQueue);
    std::mutex mutex;
    std::string joined;
    std::set<std::string> eventQueues;
    auto subscription = r->OnDownloadProgress()->subscribe([&](const Halvik::HttpDownloadProgressEvent& event) {
        std::lock_guard<std::mutex> lock(mutex);
        eventQueues.insert(currentQueueName());
        if (event.data()) {
            const auto& bytes = event.data()->byteArray();
            joined.append(bytes.begin(), bytes.end());
        }
    });
    auto promise = r->start();
    std::promise<std::string> callbackQueue;
    promise->then([&](const HttpResponsePtr&) { callbackQueue.set_value(currentQueueName()); });
    auto outcome = settle(promise);
    ASSERT_TRUE(outcome.response);
    EXPECT_FALSE(outcome.response->Content());
    EXPECT_EQ(r->CountOfBytesReceived(), 300000);
    EXPECT_FALSE(r->CountOfBytesExpectedToReceive()) << "a chunked body announces no size";
    auto future = callbackQueue.get_future();
    // Waiting with a limit first means that a callback which never runs fails the test, where a
    // bare get() would hang.
    ASSERT_EQ(future.wait_for(kSettleLimit), std::future_status::ready);
    EXPECT_EQ(future.get(), "Caller Queue");
    EXPECT_TRUE(VelmorTest::waitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return joined.size() >= 300000;
    }));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(joined, LoopbackServer::patternBytes(0, 300000));
    EXPECT_EQ(eventQueues, (std::set<std::string>{"Request Event Queue"}));
}

TEST_F(HttpIOSTest, EveryStepOfConcurrentRequestsRunsOnTheOneDriverThread)
{
    // The server holds the first answer until every callback is attached.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    server.route("GET", "/n/*", [released](const VelmorTest::RecordedRequest& recorded) {
        // The wait is limited so that a test that stops early does not leave the server's handler
        // blocked for good. The shared future is captured by value, so every call can wait on the
        // same release.
        released.wait_for(std::chrono::seconds(30));
        // Request 3 is answered with 500, so the rejection path is checked on the same thread as
        // the successful ones.
        return Reply::text(recorded.target == "/n/3" ? 500 : 200, recorded.target);
    });
    constexpr int kRequests = 8;
    std::mutex mutex;
    std::map<int, int> settlements;
    std::set<std::thread::id> threads;
    std::set<std::string> queues;
    std::vector<HttpResponsePromisePtr> promises;
    for (int i = 0; i < kRequests; ++i) {
        auto r = request("/n/" + std::to_string(i));
        // Callbacks run inline where the promise is settled.
        r->setQueue(Halvik::WorkQueues::CurrentThread());
        auto promise = r->start();
        promise->setLogUnhandledFailures(false);
        // The index is captured by value because the loop goes on changing it. Both callbacks use
        // the same function, so a promise that both resolved and failed would be counted twice for
        // its index.
        auto note = [&, i] {
            std::lock_guard<std::mutex> lock(mutex);
            ++settlements[i];
            threads.insert(std::this_thread::get_id());
            queues.insert(currentQueueName());
        };
        promise->then([note](const HttpResponsePtr&) { note(); });
        promise->failed([note](const Halvik::ErrorValue&) { note(); });
        promises.push_back(promise);
    }
    release.set_value();
    for (auto& promise : promises) {
        settle(promise);
    }
    // A promise may stop pending before its callbacks have run, so the recorded settlements are
    // waited for separately.
    EXPECT_TRUE(VelmorTest::waitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return settlements.size() == kRequests;
    }));
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& [index, count] : settlements) {
        EXPECT_EQ(count, 1) << index;
    }
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(queues, (std::set<std::string>{"HttpIOS operation queue"}));
    EXPECT_TRUE(client->currentRequests().empty());
}

TEST_F(HttpIOSTest, ARequestInFlightCannotStartAgain)
{
    Reply paced = Reply::text(200, "twice");
    // Five characters sent one at a time with 50 ms between them keep the first request busy for
    // about 200 ms, long enough for the second start to meet it in flight.
    paced.pause = std::chrono::milliseconds(50);
    paced.pieceSize = 1;
    server.reply("GET", "/twice", paced);
    auto r = request("/twice");
    auto first = r->start();
    // The second start is refused through its own promise. The first is untouched and still
    // delivers its body.
    auto second = settle(r->start());
    ASSERT_TRUE(second.error);
    EXPECT_EQ(second.error->ErrorMessage(), "Invalid request");
    auto settled = settle(first);
    ASSERT_TRUE(settled.response);
    EXPECT_EQ(settled.response->ContentAsString(), "twice");
    // Once it has ended it may go out again.
    EXPECT_EQ(settle(r->start()).response->ContentAsString(), "twice");
}

TEST_F(HttpIOSTest, DestroyingTheClientRejectsWhatIsInFlight)
{
    Reply silent;
    silent.neverAnswer = true;
    server.reply("GET", "/silent", silent);
    auto first = request("/silent")->start();
    auto second = request("/silent")->start();
    // Waits until the server has read both request lines. Otherwise the client could be destroyed
    // before the requests were out, and the test would not cover running transfers.
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return server.requestLines() == 2; }, kSettleLimit));
    EXPECT_EQ(client->currentRequests().size(), 2u);
    // Drops the fixture's pointer to the client. The promises outlive it, and each must be
    // rejected with status 0 instead of staying pending.
    client.reset();
    for (const auto& promise : {first, second}) {
        auto outcome = settle(promise);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->StatusCode(), 0);
    }
}

} // namespace

namespace {

TEST(HttpIOSRegistry, FillsTheHttpSlotOverItsJsonService)
{
    auto services = Halvik::Platform::Factory().makePlatformServices();
    // The cast fails if the factory fills the slot with another kind of client. The comparison
    // after it is by pointer: the client has to share the platform's JSON service, not own a
    // second one.
    auto http = std::dynamic_pointer_cast<Halvik::HttpIOS>(services->http());
    ASSERT_TRUE(http);
    EXPECT_EQ(http->jsonService(), services->jsonService());
}

} // namespace
