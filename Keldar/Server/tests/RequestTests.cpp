/*
 * Drives single requests from configuration to close and checks what each stage leaves behind. A
 * request takes headers and one body while it is new, is handed to its server by enqueue(), and
 * ends through respond() or handleCloseFailure(), which call the processors and signals in a fixed
 * order. The main fixture records those calls in a Trace, so tests can compare their order as
 * plain text. Log lines are captured as well, because refused settings and failing callbacks show
 * up there and not as exceptions.
 */
#include "Keldar/Server/Request.h"
#include "Keldar/Server/tests/TestServer.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/FilesUnder.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "Ostrum/ExceptionBase.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <sstream>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using VelmorTest::CoreLogCapture;
using VelmorTest::filesUnder;
using VelmorTest::TestRequest;
using VelmorTest::TestServer;

// Records the close actions as they happen.
class Trace {
public:
    void add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
    }
    std::vector<std::string> events() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

// Writes the processor calls into the same list as the signals, which makes their relative order
// visible. It holds a reference, so the trace must outlive the request that uses the processor.
class TracingProcessor : public StreamProcessor {
public:
    explicit TracingProcessor(Trace& trace) : trace_(trace) {}
    void dataArrived(const std::string& data) override { trace_.add("data:" + data); }
    void streamEnded() override { trace_.add("streamEnded"); }

private:
    Trace& trace_;
};

// Every file below the folder, in a stable order; none when it is absent.

class RequestTest : public ::testing::Test {
protected:
    boost::shared_ptr<TestRequest> makeRequest(const std::string& path = "/device/x")
    {
        // Goes through the server's factory; the cast yields null if the factory hands out
        // something other than a TestRequest.
        return boost::dynamic_pointer_cast<TestRequest>(server->getRequestFactory()->makeRequest(path));
    }

    // Connects a slot to each of five signals and adds a processor. They all refer to the trace,
    // so it has to live until the request has closed.
    static void traceSignals(const RequestPtr& request, Trace& trace)
    {
        auto& signals = request->getSignals();
        signals.postDataFileClosed.connect([&trace](const RequestPtr&) { trace.add("postDataFileClosed"); });
        signals.success.connect([&trace](const RequestPtr&) { trace.add("success"); });
        signals.notModified.connect([&trace](const RequestPtr&) { trace.add("notModified"); });
        signals.failure.connect([&trace](const RequestPtr&) { trace.add("failure"); });
        signals.closed.connect([&trace](const RequestPtr&) { trace.add("closed"); });
        request->addProcessor(boost::make_shared<TracingProcessor>(trace));
    }

    boost::shared_ptr<TestServer> server = boost::make_shared<TestServer>();
    Trace trace;
};

TEST_F(RequestTest, CloseActionsFireInOrderOnceAndThenDropTheSlots)
{
    using Events = std::vector<std::string>;
    struct Case {
        int code;
        Events events;
        Request::Status status;
    };
    // The code decides who is told what: 200, 204 and 304 pass the data on, 404 and 500 do not. A
    // 304 fires notModified in place of streamEnded and success. In each row postDataFileClosed
    // precedes the outcome and closed comes last.
    const std::vector<Case> cases{
        {200, {"data:{}", "postDataFileClosed", "streamEnded", "success", "closed"}, Request::goodClosed},
        {204, {"data:{}", "postDataFileClosed", "streamEnded", "success", "closed"}, Request::goodClosed},
        {304, {"data:{}", "postDataFileClosed", "notModified", "closed"}, Request::goodClosed},
        {404, {"postDataFileClosed", "failure", "closed"}, Request::badClosed},
        {500, {"postDataFileClosed", "failure", "closed"}, Request::badClosed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Hides the fixture's trace, so that each row starts with an empty list.
        Trace trace;
        auto request = makeRequest();
        traceSignals(request, trace);
        // Two chunks are sent, yet at most one data event is expected, as the empty first one is
        // not passed on.
        request->respond(c.code, {"", "{}"});
        EXPECT_EQ(trace.events(), c.events);
        EXPECT_EQ(request->getStatus(), c.status);
        EXPECT_EQ(request->getHttpResponseCode(), c.code);
        EXPECT_EQ(request->getSignals().closed.num_slots(), 0u);
        EXPECT_EQ(request->getSignals().success.num_slots(), 0u);
        request->handleCloseFailure(); // a second close runs nothing
        EXPECT_EQ(trace.events(), c.events);
    }
}

TEST_F(RequestTest, ATransportFailureFiresFailure)
{
    auto request = makeRequest();
    traceSignals(request, trace);
    // No response has come, yet the events are the same as for a 404 or 500.
    request->handleCloseFailure();
    EXPECT_EQ(trace.events(), (std::vector<std::string>{"postDataFileClosed", "failure", "closed"}));
    EXPECT_EQ(request->getStatus(), Request::badClosed);
}

TEST_F(RequestTest, AThrowingSuccessStepIsLoggedAndClosedStillFires)
{
    CoreLogCapture log;
    auto request = makeRequest();
    traceSignals(request, trace);
    // Connected after the tracing slot and so called after it, which is why success is already in
    // the trace when this one throws.
    request->getSignals().success.connect([](const RequestPtr&) { throw std::runtime_error("slot broke"); });
    request->respond(200);
    EXPECT_EQ(trace.events(), (std::vector<std::string>{"postDataFileClosed", "streamEnded", "success", "closed"}));
    // The exception cuts the success step short, so the status stays at goodResponse and does not
    // reach goodClosed.
    EXPECT_EQ(request->getStatus(), Request::goodResponse);
    const auto lines = log.matching("Unexpected error running close success signals for Request(");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].channel, "Request");
    EXPECT_EQ(lines[0].level, "ERROR");
}

TEST_F(RequestTest, TheUrlIsTheServerAddressWithThePath)
{
    // The path is appended as given: the %2F is neither decoded nor encoded a second time.
    EXPECT_EQ(makeRequest("/device/link/getLink/$a%2Fb")->getUrl(),
              std::string(TestServer::Address) + "/device/link/getLink/$a%2Fb");
    auto request = makeRequest();
    EXPECT_EQ(request->getTimeout(), 180);
    EXPECT_FALSE(request->isPost());
    EXPECT_EQ(request->getServer(), server);
}

TEST_F(RequestTest, JsonBodyIsAPostFromATemporaryFileDeletedAtTheEnd)
{
    for (const int code : {200, 500}) {
        SCOPED_TRACE(code);
        auto request = makeRequest();
        request->setJsonPostData(std::string("{\n  \"a\": 1\n}"), "createLink");
        const auto path = request->getScrambledPostDataFile();
        EXPECT_TRUE(request->isPost());
        EXPECT_EQ(request->getPostDataType(), "application/json");
        EXPECT_EQ(path.filename(), "createLink");
        // rfind() with position 0 can match at the start alone, so this tests that the path begins
        // with the temp folder.
        EXPECT_EQ(path.string().rfind(DataPaths::getTempPath().string(), 0), 0u);
        EXPECT_EQ(request->bodyText(), "{\n  \"a\": 1\n}");
        request->respond(code);
        EXPECT_FALSE(boost::filesystem::exists(path));
        // The folder around the body goes as well, after a good and a failed exchange alike, so
        // repeated requests do not pile up empty folders.
        EXPECT_FALSE(boost::filesystem::exists(path.parent_path()));
    }
}

TEST_F(RequestTest, JsonObjectsAndArraysAreRenderedFirst)
{
    auto objectRequest = makeRequest();
    objectRequest->setJsonPostData(JsonValue::parse(R"({"b": 1, "a": "x"})").get<JsonObject>(), "object");
    // Keys come out sorted, so a precedes b although the input had b first, and the indent is four
    // spaces. A body passed as a string is kept as written, as the two-space text in the previous
    // test shows.
    EXPECT_EQ(objectRequest->bodyText(), "{\n    \"a\": \"x\",\n    \"b\": 1\n}");
    auto arrayRequest = makeRequest();
    arrayRequest->setJsonPostData(JsonArray{1, 2}, "array");
    EXPECT_EQ(arrayRequest->bodyText(), "[\n    1,\n    2\n]");
}

TEST_F(RequestTest, ASecondBodyIsRefusedAndTheFirstKept)
{
    CoreLogCapture log;
    auto request = makeRequest();
    request->setJsonPostData(std::string("{}"), "first");
    // The refusal is a log line that names the new body and the type of the old one; nothing is
    // thrown.
    request->setJsonPostData(std::string("[]"), "second");
    EXPECT_EQ(request->getScrambledPostDataFile().filename(), "first");
    EXPECT_EQ(log.matching("Tried to set post data second on a request that already had application/json data").size(),
              1u);
}

TEST_F(RequestTest, AnInMemoryBodyIsAPostThatNeverTouchesTheDisk)
{
    const std::string body = R"({"password": "in-memory-only-Qx7"})";
    for (const int code : {200, 500}) {
        SCOPED_TRACE(code);
        // Files may already be lying here, so the later listing is compared with this one and not
        // with an empty folder.
        const auto before = filesUnder(DataPaths::getTempPath());
        auto request = makeRequest();
        request->setJsonPostDataInMemory(body);
        EXPECT_TRUE(request->isPost());
        EXPECT_TRUE(request->hasPostDataInMemory());
        EXPECT_EQ(request->getPostDataType(), "application/json");
        EXPECT_EQ(request->getPostDataInMemory(), body);
        EXPECT_TRUE(request->getScrambledPostDataFile().empty());
        EXPECT_EQ(filesUnder(DataPaths::getTempPath()), before);
        request->respond(code);
        EXPECT_EQ(request->getPostDataInMemory(), ""); // wiped once the exchange is over
    }
}

TEST_F(RequestTest, OneBodyPerRequestWhateverItsForm)
{
    CoreLogCapture log;
    auto inMemoryFirst = makeRequest();
    // Whichever form comes first wins: a later file body leaves the memory text alone, and a later
    // memory text leaves the file alone.
    inMemoryFirst->setJsonPostDataInMemory("{}");
    inMemoryFirst->setJsonPostData(std::string("[]"), "second");
    EXPECT_TRUE(inMemoryFirst->getScrambledPostDataFile().empty());
    EXPECT_EQ(inMemoryFirst->getPostDataInMemory(), "{}");

    auto fileFirst = makeRequest();
    fileFirst->setJsonPostData(std::string("{}"), "first");
    fileFirst->setJsonPostDataInMemory("[]");
    EXPECT_FALSE(fileFirst->hasPostDataInMemory());
    EXPECT_EQ(fileFirst->bodyText(), "{}");

    auto started = makeRequest();
    // Once enqueued, the request takes no body of either form, so it does not turn into a post.
    started->enqueue(RequestPriority::Normal);
    started->setJsonPostDataInMemory("{}");
    EXPECT_FALSE(started->isPost());
    // Three bodies were refused, but just two lines carry this wording: those for the requests
    // that already had a body.
    EXPECT_EQ(log.matching("Tried to set post data").size(), 2u);
}

TEST_F(RequestTest, HeadersAreSetOnceWhileTheRequestIsNew)
{
    CoreLogCapture log;
    auto request = makeRequest();
    request->addRequestHeader("Cookie", "JSESSIONID=first");
    // The first value wins. The refused cookie is logged with its value hidden because a session
    // id is a credential, while the refused etag appears in full.
    request->addRequestHeader("Cookie", "JSESSIONID=second");
    request->addRequestHeader("If-None-Match", "tag-1");
    request->addRequestHeader("If-None-Match", "tag-2");
    EXPECT_EQ(request->getRequestHeaders(),
              (Request::HeaderMap{{"Cookie", "JSESSIONID=first"}, {"If-None-Match", "tag-1"}}));
    EXPECT_EQ(log.matching("Header \"Cookie\" was already set, not changing value to \"<hidden>\"").size(), 1u);
    EXPECT_EQ(log.matching("Header \"If-None-Match\" was already set, not changing value to \"tag-2\"").size(), 1u);
    EXPECT_TRUE(log.matching("JSESSIONID").empty());

    // The exchange is over, so the request is no longer new and a late header is dropped with a
    // log line.
    request->respond(200);
    request->addRequestHeader("Late", "value");
    EXPECT_EQ(request->getRequestHeaders().count("Late"), 0u);
    EXPECT_EQ(log.matching("Status was not 'newRequest' - Can't add request headers once they may have been sent.")
                  .size(),
              1u);
}

TEST_F(RequestTest, EnqueueHandsTheRequestToItsServerOnce)
{
    CoreLogCapture log;
    auto request = makeRequest();
    request->enqueue(RequestPriority::Normal);
    // The hand-over runs on the worker thread, so it is awaited; reading the list right after
    // enqueue() could find it empty.
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return server->enqueued().size() == 1; }));
    EXPECT_EQ(server->enqueued()[0].request, request);
    EXPECT_EQ(server->enqueued()[0].priority, RequestPriority::Normal);
    EXPECT_EQ(request->getStatus(), Request::enqueued);

    request->enqueue(RequestPriority::High);
    const auto lines = log.matching("Status was not 'newRequest' - Request objects cannot be enqueued repeatedly");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "ERROR");
    // A marker behind any second hand-over on the serial queue.
    std::atomic<bool> marker{false};
    WorkQueue::sharedInstance().performOnMainWorkerThread([&] { marker = true; });
    // Work on that queue runs in order, so once the marker is set a second hand-over would have
    // arrived and the count is final.
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return marker.load(); }));
    EXPECT_EQ(server->enqueued().size(), 1u);
}

} // namespace

namespace {

using VelmorTest::CoreLogCapture;
using VelmorTest::TestRequest;
using VelmorTest::TestServer;

// Fails at the end of the stream with one of two exception kinds, which the request logs in
// different words.
class ThrowingProcessor : public StreamProcessor {
public:
    explicit ThrowingProcessor(bool boostException) : boostException_(boostException) {}
    void dataArrived(const std::string&) override {}
    void streamEnded() override
    {
        if (boostException_)
            BOOST_THROW_EXCEPTION(Zyr::ExceptionBase("parse failed"));
        throw std::runtime_error("boom");
    }

private:
    bool boostException_;
};

// Counts the platform hook.
class HookedRequest : public TestRequest {
public:
    using TestRequest::TestRequest;
    // Counted rather than flagged, so a second call during the close would show.
    void disconnectAll_impl() override { ++released; }
    int released = 0;
};

TEST(RequestTextForm, RequestsAndTheirPointersPrintAsTheLogsShowThem)
{
    auto server = boost::make_shared<TestServer>();
    const RequestPtr request = Request::create(server, "/device/a");
    // The two zeros are the status and response code of a request that has not been started; after
    // a 200 a test further down expects 3 and 200 there.
    const std::string text = "Request(" + request->getUrl() + ", 0, 0)";
    EXPECT_EQ(fmt::format("{0}", *request), text);
    EXPECT_EQ(fmt::format("{0}", request), "RequestPtr(" + text + ")");
    // A null pointer has its own text, so printing one does not dereference it.
    EXPECT_EQ(fmt::format("{0}", RequestPtr()), "RequestPtr(NULL)");
    std::ostringstream out;
    out << request;
    EXPECT_EQ(out.str(), "RequestPtr(" + text + ")");
    // The cast makes the formatter see a Server and not the test's subclass, and just the start of
    // the text is compared.
    EXPECT_EQ(fmt::format("{0}", static_cast<const Server&>(*server)).rfind("Server(Test server, https://velmor.example", 0), 0u);
}

// A share token works as a bearer secret and the logs reach syslog and the
// log upload: the text form of a request never carries one.
TEST(RequestTextForm, TokensInThePathAndSecretQueryValuesAreMasked)
{
    // Two rules are covered. In the path, what follows a $ is masked up to the next slash or
    // question mark, so $T1/$T2 gives two masks. In the query, a value is masked when its key
    // contains token, password, passwd or secret in upper or lower case, as in Access_Token and
    // clientSecret, up to the next & or #. An empty value, as after a bare $ or token=, stays as
    // it is, and tokenless has no value to mask.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/device/link/getLink/$Zx81q", "/device/link/getLink/$***"},
        {"/device/link/getLink/$a%2Fb", "/device/link/getLink/$***"},
        {"/device/link/getLink/$Zx81q?x=1", "/device/link/getLink/$***?x=1"},
        {"/device/link/getLink/$", "/device/link/getLink/$"},
        {"/device/file/42?page=3", "/device/file/42?page=3"},
        {"/device/x?token=abc&page=2", "/device/x?token=***&page=2"},
        {"/device/x?page=2&Access_Token=abc", "/device/x?page=2&Access_Token=***"},
        {"/device/x?password=hunter2#part", "/device/x?password=***#part"},
        {"/device/x?newPassword=a&clientSecret=b&passwd=c", "/device/x?newPassword=***&clientSecret=***&passwd=***"},
        {"/device/x?tokenless&token=", "/device/x?tokenless&token="},
        {"/device/x/$T1/$T2", "/device/x/$***/$***"},
    };
    auto server = boost::make_shared<TestServer>();
    for (const auto& [path, expected] : cases) {
        const RequestPtr request = Request::create(server, path);
        EXPECT_EQ(fmt::format("{0}", *request), "Request(" + std::string(TestServer::Address) + expected + ", 0, 0)")
            << path;
        EXPECT_EQ(fmt::format("{0}", request), "RequestPtr(Request(" + std::string(TestServer::Address) + expected
                                                    + ", 0, 0))")
            << path;
    }
}

TEST(RequestClose, SignalsAreDroppedAfterwardsAndALaterAskGetsAFreshSet)
{
    CoreLogCapture log;
    auto request = boost::make_shared<HookedRequest>();
    bool fired = false;
    request->getSignals().closed.connect([&](const RequestPtr&) { fired = true; });
    request->respond(200);
    EXPECT_TRUE(fired);
    EXPECT_EQ(request->released, 1);
    // Has to come before the next getSignals(), because asking after the close is itself what logs
    // this message.
    EXPECT_TRUE(log.matching("signals was not initialised").empty());
    EXPECT_EQ(request->getSignals().closed.num_slots(), 0u);
    const auto lines = log.matching("signals was not initialised - faking it");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "ERROR");
}

TEST(RequestClose, AFailingEndOfStreamIsLoggedAndSuccessStillFires)
{
    CoreLogCapture log;
    auto request = boost::make_shared<TestRequest>(boost::shared_ptr<Server>(), "https://host/x");
    // Both throw from streamEnded() and both get a log line, so one failing processor does not
    // keep the next from being called. Unlike a throwing success slot, this still lets the request
    // reach goodClosed.
    request->addProcessor(boost::make_shared<ThrowingProcessor>(false));
    request->addProcessor(boost::make_shared<ThrowingProcessor>(true));
    bool success = false;
    request->getSignals().success.connect([&](const RequestPtr&) { success = true; });
    request->respond(200, {"{}"});
    EXPECT_TRUE(success);
    EXPECT_EQ(request->getStatus(), Request::goodClosed);
    EXPECT_EQ(log.matching("Unhandled exception processing data for https://host/x: boom").size(), 1u);
    const auto boostLines = log.matching("Unhandled boost::exception processing data");
    ASSERT_EQ(boostLines.size(), 1u);
    EXPECT_NE(boostLines[0].message.find("https://host/x"), std::string::npos);
}

TEST(RequestClose, AResponseFileThatCannotBePlacedFailsTheRequest)
{
    CoreLogCapture log;
    VelmorTest::TempDir folder;
    // A regular file stands where the target needs a folder. Nothing can be created below
    // plain-file, so putting the response in place fails.
    VelmorTest::writeFile(folder / "plain-file", "in the way");
    auto request = boost::make_shared<TestRequest>(boost::shared_ptr<Server>(), "https://host/y");
    request->saveTo(folder / "plain-file" / "target", Zyr::Crypto::KeyType::Default);
    bool failure = false;
    request->getSignals().failure.connect([&](const RequestPtr&) { failure = true; });
    // The code is good, but the file is placed before the outcome is settled, so the failure
    // signal fires and the request ends as badClosed.
    request->respond(200, {"body"});
    EXPECT_TRUE(failure);
    EXPECT_EQ(request->getStatus(), Request::badClosed);
    EXPECT_EQ(log.matching("Unexpected error handling close success for Request(https://host/y, 3, 200) - treating "
                           "the request as a failure")
                  .size(),
              1u);
}

TEST(RequestConfiguration, AnEmptyETagIsRefused)
{
    CoreLogCapture log;
    auto request = boost::make_shared<TestRequest>(boost::shared_ptr<Server>(), "https://host/z");
    // An empty tag adds no header at all; the caller learns of it through a warning in the log.
    request->setRequestETag("");
    EXPECT_TRUE(request->getRequestHeaders().empty());
    const auto lines = log.matching("Tried to set empty etag on Request(https://host/z, 0, 0)");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "WARN");
}

TEST(RequestConfiguration, EnqueueAndCancelDoNothingOnceTheServerIsGone)
{
    auto server = boost::make_shared<TestServer>();
    const RequestPtr request = Request::create(server, "/device/late");
    bool closed = false;
    request->getSignals().closed.connect([&](const RequestPtr&) { closed = true; });
    // The request does not keep its server alive, so dropping this pointer ends the server while
    // the request lives on.
    server.reset();
    request->enqueue(RequestPriority::Normal);
    request->cancel();
    std::atomic<bool> marker{false};
    WorkQueue::sharedInstance().performOnMainWorkerThread([&] { marker = true; });
    // Lets work that enqueue() or cancel() might have queued run first; without the wait the two
    // checks below could pass too early.
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return marker.load(); }));
    EXPECT_FALSE(closed);
    EXPECT_EQ(request->getStatus(), Request::newRequest);
}

} // namespace
