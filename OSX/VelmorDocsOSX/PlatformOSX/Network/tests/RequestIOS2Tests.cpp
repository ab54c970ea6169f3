/*
 * Sends single requests through the transport to a scripted loopback server and checks how they
 * end. A test registers a reply, builds a request, attaches its processors and a CloseRecord,
 * calls doStart and then waits for the close. The result is then compared from several sides:
 * status and error text on the request, success, failure and close counts in the record, bytes and
 * thread ids in the processor, and what the server saw arrive. Work goes on across transfer
 * threads and named queues, so checks on what follows a close first drain those queues or poll.
 */
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2Delegate.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TransferRegistry.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/TransportTestSupport.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/FilesUnder.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "TestSupport/MainLoopHelpers.h"

#include <gtest/gtest.h>
#include <boost/asio/ip/tcp.hpp>

#include <boost/filesystem/operations.hpp>

#include <sys/resource.h>

#include <future>

namespace {

using namespace VelmorTest;

using namespace std::chrono_literals;

class RequestIOS2Test : public ::testing::Test, public TransportTest {
protected:
    // Starts the request with a recording processor and waits for its close.
    boost::shared_ptr<RecordingProcessor> run(const RequestPtr& request, CloseRecord& record)
    {
        // The processor and the record are attached before doStart, because data and the close
        // arrive from other threads and could otherwise come before anyone listens.
        auto processor = boost::make_shared<RecordingProcessor>();
        request->addProcessor(processor);
        record.watch(request);
        request->doStart();
        // EXPECT and not ASSERT, as gtest's fatal assertions need a function returning void. After
        // a missed close the caller still goes on with its own checks.
        EXPECT_TRUE(waitForClose(record));
        return processor;
    }
};

TEST(RequestIOS2HeaderMap, GoodAndNotModifiedKeepOnlyTheTwoHeadersTheCoreReads)
{
    // The spelling of the names is mixed on purpose: "etag" and "VELMOR-PROBABLE-SIZE" must come
    // out as "ETag" and "Velmor-Probable-Size".
    const RequestIOS2Delegate::HeaderLines lines{{"etag", "\"v1\""},
                                                 {"Cache-Control", "no-cache"},
                                                 {"X-Trace", "abc"},
                                                 {"VELMOR-PROBABLE-SIZE", "1024"},
                                                 {"Warning", "ignored"},
                                                 {"Content-Length", "5"}};
    struct Case {
        int code;
        Request::HeaderMap expected;
    };
    // For 200 and 304, four of the six lines are dropped, Cache-Control and Content-Length among
    // them. For 404 all six stay, so an error's Warning can still be read.
    const std::vector<Case> cases{
        {200, {{"ETag", "\"v1\""}, {"Velmor-Probable-Size", "1024"}}},
        {304, {{"ETag", "\"v1\""}, {"Velmor-Probable-Size", "1024"}}},
        {404,
         {{"ETag", "\"v1\""},
          {"Cache-Control", "no-cache"},
          {"X-Trace", "abc"},
          {"Velmor-Probable-Size", "1024"},
          {"Warning", "ignored"},
          {"Content-Length", "5"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(RequestIOS2Delegate::makeHeaderMap(c.code, lines), c.expected);
    }
    // A good response with neither of the two headers gives an empty map, not entries with empty
    // values.
    EXPECT_TRUE(RequestIOS2Delegate::makeHeaderMap(200, {{"X-Trace", "abc"}}).empty());
    // Names that differ only in case are one header. Their values are joined with ", " in the
    // order of arrival, so "a" and then "b" give "a, b".
    EXPECT_EQ(RequestIOS2Delegate::makeHeaderMap(410, {{"warning", "a"}, {"WARNING", "b"}}),
              (Request::HeaderMap{{"Warning", "a, b"}}));
}

TEST_F(RequestIOS2Test, AGoodResponseReachesTheProcessorsOffTheMainThreadAndClosesOnTheMainWorkerQueue)
{
    server.reply("GET", "/device/ok",
                 Reply::text(200, "hello body",
                             {{"etag", "\"e1\""}, {"Cache-Control", "no-cache"}, {"X-Trace", "t"},
                              {"velmor-probable-size", "10"}}));
    CloseRecord record;
    auto request = makeRequest("/device/ok");
    auto processor = run(request, record);
    EXPECT_EQ(record.successes, 1) << request->getErrorMessage();
    EXPECT_EQ(record.failures, 0);
    EXPECT_EQ(processor->body(), "hello body");
    EXPECT_TRUE(processor->ended());
    EXPECT_EQ(request->getHttpResponseCode(), 200);
    // The two headers the core reads, whatever their case on the wire.
    EXPECT_EQ(request->getResponseETag(), "\"e1\"");
    // Fatal, since the next line dereferences the value and must not do so when the header was
    // missed.
    ASSERT_TRUE(request->getExpectedContentLength());
    EXPECT_EQ(*request->getExpectedContentLength(), 10);
    EXPECT_EQ(request->getResponseHash(), "208706b36b53e029684aa86ac257eccb220b8b35");
    EXPECT_EQ(record.closeQueue, "MainWorkerQueue");
    // The test body itself runs on the main thread, so its own id is the one that no processor
    // call may have.
    for (const auto& thread : processor->threads())
        EXPECT_NE(thread, std::this_thread::get_id());

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_FALSE(seen[0].hasHeader("Expect"));
    EXPECT_FALSE(seen[0].hasHeader("Content-Type"));
    // The record can report the close while work queued by it is still waiting. Draining the
    // queues, and then polling until no transfer runs, lets the pointer checks below see the final
    // state.
    EXPECT_TRUE(drainNamedQueues());
    EXPECT_TRUE(waitUntil([] { return TransferRegistry::sharedInstance().runningTransfers() == 0; }));
    // The close actions released the transport's objects.
    const auto platform = boost::dynamic_pointer_cast<RequestIOS2>(request);
    // The two members exist only on the platform class, and a failed cast would make the checks
    // below dereference null.
    ASSERT_TRUE(platform);
    EXPECT_FALSE(platform->nsDelegate);
    EXPECT_FALSE(platform->urlConnection);
}

TEST_F(RequestIOS2Test, DestroyingARequestThatStillHasItsDelegateIsLogged)
{
    // The capture has to exist before the inner scope ends, as the message is written while the
    // request is being destroyed.
    CoreLogCapture log;
    {
        auto request = boost::make_shared<RequestIOS2>(boost::shared_ptr<Server>(), server.url("/device/x"));
        request->nsDelegate = boost::make_shared<RequestIOS2Delegate>(request);
        // After this the delegate no longer names its request, which is why the expected line
        // reads "RequestIOS2Delegate(NULL)". The pointer to the delegate stays set, and that is
        // the condition being logged.
        request->nsDelegate->cleanup(); // as the transfer thread does when it ends
    }
    const auto lines = log.matching("Destroying RequestIOS2 while nsDelegate still set! RequestIOS2Delegate(NULL)");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].channel, "RequestIOS2");
    EXPECT_EQ(lines[0].level, "ERROR");
}

TEST_F(RequestIOS2Test, InformationalBlocksAreSkipped)
{
    Reply reply = Reply::text(200, "final", {{"ETag", "\"final\""}});
    // Two interim header blocks go out ahead of the real one. If either were taken for the
    // response, the code would read 102 or 103 instead of 200.
    reply.informational = {{102, {{"X-Progress", "1"}}}, {103, {{"Link", "</a>; rel=preload"}}}};
    server.reply("GET", "/device/informational", reply);
    CloseRecord record;
    auto request = makeRequest("/device/informational");
    auto processor = run(request, record);
    EXPECT_EQ(record.successes, 1) << request->getErrorMessage();
    EXPECT_EQ(request->getHttpResponseCode(), 200);
    EXPECT_EQ(processor->body(), "final");
}

TEST_F(RequestIOS2Test, FailedStatusesCarryTheWarningOrTheTransportsText)
{
    // Stands in as the target of the 307 below. It counts its connections, so a redirect that was
    // followed would show up at the end of the test.
    const unsigned short redirectPort = server.startRecordingListener();
    struct Case {
        int code;
        HeaderList headers;
        std::string message;
    };
    // The cases show the order of choice for the text: a Warning header wins, then 503 has a
    // sentence of its own, and other codes get the general text with the number in it. With 410
    // the Retry-After header does not change the message.
    const std::vector<Case> cases{
        {410, {{"Retry-After", "3600"}, {"Warning", "gone for good"}}, "gone for good"},
        {503, {{"Warning", "maintenance until 02:00"}}, "maintenance until 02:00"},
        {503, {}, "Service is unavailable or starting up"},
        {502, {}, "Error connecting to server (response code 502)"},
        {307,
         {{"Location", "https://127.0.0.1:" + std::to_string(redirectPort) + "/device/elsewhere"}},
         "Error connecting to server (response code 307)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        server.reply("GET", "/device/status", Reply::text(c.code, "error body", c.headers));
        CloseRecord record;
        auto request = makeRequest("/device/status");
        auto processor = run(request, record);
        EXPECT_EQ(record.failures, 1);
        EXPECT_EQ(record.successes, 0);
        EXPECT_EQ(request->getHttpResponseCode(), c.code);
        EXPECT_EQ(request->getErrorMessage(), c.message);
        // The body of an error response does not count as a completed stream, so a processor never
        // gets its end call here.
        EXPECT_FALSE(processor->ended());
        EXPECT_EQ(record.closeQueue, "MainWorkerQueue");
    }
    EXPECT_EQ(server.recordingListenerConnections(), 0);
}

TEST_F(RequestIOS2Test, NoResponseWithinTheTimeOutIsCancelledByTheWatchdog)
{
    Reply silent;
    silent.neverAnswer = true;
    server.reply("GET", "/device/silent", silent);
    CoreLogCapture log;
    CloseRecord record;
    // The second argument is the time-out in seconds, the same 2 that the log line below quotes.
    auto request = makeRequest("/device/silent", 2);
    const auto started = std::chrono::steady_clock::now();
    run(request, record);
    const auto took = std::chrono::steady_clock::now() - started;
    // The lower bound catches a watchdog that fires early. The upper one leaves 4 s of slack for a
    // busy machine.
    EXPECT_GE(took, 2s);
    EXPECT_LE(took, 6s);
    EXPECT_EQ(record.failures, 1);
    EXPECT_EQ(request->getErrorMessage(), "Connection timed out.");
    // No response head ever arrived, so there is no status to report.
    EXPECT_EQ(request->getHttpResponseCode(), 0);
    const auto lines = log.matching("No response for 2 seconds, cancelling RequestIOS2Delegate(Request(");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].channel, "RequestIOS2");
    EXPECT_EQ(lines[0].level, "WARN");
    // Cancelling must lead to one failure report, not one from the watchdog and another from the
    // transfer it stopped.
    EXPECT_EQ(log.matching("didFailWithError:").size(), 1u);
}

TEST_F(RequestIOS2Test, TheTimeOutIsIdleTimeNotTotalTime)
{
    // 2000 bytes in pieces of 100 make 20 pieces, and with 300 ms between them the body takes
    // about 6 s. That is three times the time-out of 2 s, while no single gap comes near it.
    Reply slow = Reply::text(200, LoopbackServer::patternBytes(0, 20 * 100));
    slow.chunked = true;
    slow.pieceSize = 100;
    slow.pause = 300ms;
    server.reply("GET", "/device/slow", slow);
    CloseRecord record;
    auto request = makeRequest("/device/slow", 2);
    auto processor = run(request, record);
    EXPECT_EQ(record.successes, 1) << request->getErrorMessage();
    EXPECT_EQ(processor->body(), slow.body);
}

TEST_F(RequestIOS2Test, ABodyThatStallsForGoodFailsWithTheLowSpeedText)
{
    Reply stalling;
    // The reply is 1 MiB long but stops after 64 KiB with the connection left open, so only the
    // lack of progress can end the transfer.
    stalling.generatedSize = 1024 * 1024;
    stalling.stallAfter = 64 * 1024;
    server.reply("GET", "/device/stall", stalling);
    CloseRecord record;
    auto request = makeRequest("/device/stall", 2);
    auto processor = run(request, record);
    EXPECT_EQ(record.failures, 1);
    EXPECT_EQ(request->getHttpResponseCode(), 200);
    // Only the start of libcurl's message is matched, because the rest carries the speed and the
    // duration.
    EXPECT_NE(request->getErrorMessage().find("Operation too slow"), std::string::npos) << request->getErrorMessage();
    // Data that came before the stall has already been handed on. A processor can therefore hold
    // part of a body, and only its end call tells that the body is whole.
    EXPECT_EQ(processor->body().size(), 64u * 1024);
    EXPECT_FALSE(processor->ended());
}

TEST_F(RequestIOS2Test, AServerThatVanishesMidBodyFailsTheRequestOnce)
{
    // The two framings show a cut body differently: with a length, bytes are missing from the
    // announced total; with chunks, the closing chunk never comes. Both must count as failures.
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked);
        Reply vanishing;
        vanishing.generatedSize = 1024 * 1024;
        vanishing.chunked = chunked;
        vanishing.closeAfter = 256 * 1024;
        server.reply("GET", "/device/vanish", vanishing);
        CloseRecord record;
        auto request = makeRequest("/device/vanish");
        // Each round has its own target name, so a file left by the first could not be mistaken
        // for one from the second.
        const auto finalPath = scratch / (chunked ? "chunked.bin" : "sized.bin");
        request->saveTo(finalPath, Zyr::Crypto::KeyType::Default);
        auto processor = run(request, record);
        // Must come before the file checks, as clearing up the partial download may still be
        // queued when the close is seen.
        EXPECT_TRUE(drainNamedQueues());
        EXPECT_FALSE(boost::filesystem::exists(finalPath));
        EXPECT_TRUE(filesUnder(DataPaths::getTempPath()).empty());
        EXPECT_TRUE(request->getResponseHash().empty());
        EXPECT_EQ(record.failures, 1);
        EXPECT_EQ(record.closes, 1);
        EXPECT_EQ(request->getHttpResponseCode(), 200);
        EXPECT_FALSE(request->getErrorMessage().empty());
        // The status was 200, so the text has to describe the broken connection and not take the
        // "(response code ...)" form used for bad statuses.
        EXPECT_EQ(request->getErrorMessage().find("response code"), std::string::npos);
        EXPECT_EQ(processor->body().size(), 256u * 1024);
        EXPECT_FALSE(processor->ended());
    }
}

TEST_F(RequestIOS2Test, AProcessorThatThrowsFailsTheTransfer)
{
    class Throwing : public StreamProcessor {
    public:
        void dataArrived(const std::string&) override { throw std::runtime_error("processor broke"); }
    };
    server.reply("GET", "/device/ok", Reply::text(200, "body"));
    CoreLogCapture log;
    CloseRecord record;
    auto request = makeRequest("/device/ok");
    // Added before run adds its recorder, so the throwing processor is the first one attached.
    request->addProcessor(boost::make_shared<Throwing>());
    run(request, record);
    EXPECT_EQ(record.failures, 1);
    EXPECT_EQ(record.successes, 0);
    // The status stays 200 although the request failed. Success depends on the processors as well,
    // and cannot be read off the code alone.
    EXPECT_EQ(request->getHttpResponseCode(), 200);
    EXPECT_FALSE(request->getErrorMessage().empty());
    const auto lines = log.matching("Unexpected error handling incoming data for Request(");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].channel, "RequestIOS2");
}

TEST_F(RequestIOS2Test, APeerThatClosesBeforeAnyHeadGivesCodeZero)
{
    Reply closing;
    closing.status = 200;
    server.reply("GET", "/device/none", closing);
    // A server that drops the connection at once: the recording listener
    // is plain TCP and closes what it accepts.
    const unsigned short port = server.startRecordingListener();
    CloseRecord record;
    // Built from a full URL, as the target is the listener's port and not that of the loopback
    // server.
    RequestPtr request = Request::create({}, "https://127.0.0.1:" + std::to_string(port) + "/device/none");
    auto processor = run(request, record);
    EXPECT_EQ(record.failures, 1);
    EXPECT_EQ(request->getHttpResponseCode(), 0);
    EXPECT_FALSE(request->getErrorMessage().empty());
    EXPECT_TRUE(processor->body().empty());
}

// A stopped server refuses at once, and keeps its port: on a busy machine
// another process's listener could otherwise take it and leave a request
// waiting on a server that never answers.
TEST_F(RequestIOS2Test, AStoppedServerRefusesConnectionsAndHoldsItsPortUntilItResumes)
{
    // Registered before the stop and not again afterwards, so the last fetch also shows that the
    // replies outlive a stop and resume.
    server.reply("GET", "/device/ok", Reply::text(200, "back"));
    server.stopListening();
    {
        CloseRecord record;
        auto request = makeRequest("/device/ok");
        run(request, record);
        EXPECT_EQ(record.failures, 1);
        EXPECT_EQ(request->getHttpResponseCode(), 0);
    }
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor other(io);
    const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"), server.port());
    other.open(endpoint.protocol());
    boost::system::error_code error;
    // The overload with an error code is used because failure is the expected result here. Address
    // in use means the server still holds the port even while it refuses connections.
    other.bind(endpoint, error);
    EXPECT_EQ(error, boost::asio::error::address_in_use);
    // Gives up the test's own socket before the server starts to listen again on the same port.
    other.close();

    server.resumeListening();
    CloseRecord record;
    auto request = makeRequest("/device/ok");
    auto processor = run(request, record);
    EXPECT_EQ(record.successes, 1) << request->getErrorMessage();
    EXPECT_EQ(processor->body(), "back");
}

TEST_F(RequestIOS2Test, AnUnknownCertificateIsDeclinedWithoutAUserBeforeAnyRequestLeaves)
{
    server.setWrongCertificate(true);
    server.reply("GET", "/device/secret", Reply::text(200, "never"));
    CloseRecord record;
    auto request = makeRequest("/device/secret");
    // A session cookie is the sort of header that must stay behind: the certificate is judged
    // during the handshake, before any header is sent.
    request->addRequestHeader("Cookie", "JSESSIONID=must-not-leave");
    run(request, record);
    EXPECT_EQ(record.failures, 1);
    EXPECT_EQ(request->getHttpResponseCode(), 0);
    // No user interface: the headless presenter declines the trust prompt.
    EXPECT_EQ(request->getErrorMessage(), "cancelled");
    // Shows that the server was really reached. Without it, no request lines could also mean that
    // no connection was made.
    EXPECT_GE(server.handshakes(), 1);
    EXPECT_EQ(server.requestLines(), 0);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(RequestIOS2Test, HeadersGoOutInMapOrderWithEmptyValuesAndNoExpect)
{
    server.reply("POST", "/device/post", Reply::text(200, "{}"));
    CloseRecord record;
    auto request = makeRequest("/device/post");
    // libcurl drops a header given as a name and a colon with nothing after it, and needs a form
    // of its own to send an empty value.
    request->addRequestHeader("X-Empty", "");
    // Set before the JSON body and replaced by it: the server must see application/json, not
    // text/plain.
    request->addRequestHeader("Content-Type", "text/plain");
    request->addRequestHeader("X-Case-Kept", "Value");
    request->setJsonPostDataInMemory(R"({"password":"p"})");
    run(request, record);
    EXPECT_EQ(record.successes, 1) << request->getErrorMessage();
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].body, R"({"password":"p"})");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    EXPECT_EQ(seen[0].header("X-Empty"), "");
    EXPECT_FALSE(seen[0].hasHeader("Expect"));
    // Compares the raw names exactly, so a name that was lowercased on its way out would fail.
    bool caseKept = false;
    for (const auto& [name, value] : seen[0].headers)
        caseKept = caseKept || name == "X-Case-Kept";
    EXPECT_TRUE(caseKept);
}

// Holds each transfer at its first chunk until all of them have one, so all
// their threads are alive together: an ended thread's id may be reused.
class RequestIos2MeetingProcessor : public RecordingProcessor {
public:
    // One instance is shared by the processors of a round. The mutex guards count, while expected
    // is set before the transfers start and only read afterwards.
    struct Meeting {
        std::mutex mutex;
        std::condition_variable arrived;
        int count = 0;
        int expected = 0;
    };
    explicit RequestIos2MeetingProcessor(Meeting& meeting) : meeting_(meeting) {}
    void dataArrived(const std::string& data) override
    {
        // Recorded before the wait, so that the bytes and the thread id are kept whatever happens
        // at the meeting.
        RecordingProcessor::dataArrived(data);
        // Only the first chunk takes part. Later ones pass straight through, or one transfer would
        // be counted several times.
        if (met_)
            return;
        met_ = true;
        std::unique_lock<std::mutex> lock(meeting_.mutex);
        ++meeting_.count;
        meeting_.arrived.notify_all();
        // Waiting releases the mutex so that the others can add themselves. With 8 expected, the
        // first seven wait and the eighth finds the count reached and goes on at once. The 30 s
        // limit turns a missing transfer into a failed check and not a hang.
        meeting_.arrived.wait_for(lock, 30s, [this] { return meeting_.count >= meeting_.expected; });
    }

private:
    // Not owned: the meeting must live until the last dataArrived call has returned, which the
    // test ensures by waiting for the closes.
    Meeting& meeting_;
    bool met_ = false;
};

TEST_F(RequestIOS2Test, EightParallelRequestsEachGetTheirOwnThreadAndOneClose)
{
    // The flag picks the queue the close runs on: "Background" when true, "MainWorkerQueue" when
    // false. The rest must hold in both modes.
    for (const bool async : {false, true}) {
        SCOPED_TRACE(async);
        Reply reply;
        reply.generatedSize = 64 * 1024;
        reply.chunked = true;
        reply.pieceSize = 4096;
        server.reply("GET", "/device/parallel", reply);
        std::vector<RequestPtr> requests;
        std::vector<boost::shared_ptr<RecordingProcessor>> processors;
        std::vector<std::unique_ptr<CloseRecord>> records;
        RequestIos2MeetingProcessor::Meeting meeting;
        meeting.expected = 8;
        for (int i = 0; i < 8; ++i) {
            auto request = makeRequest("/device/parallel?n=" + std::to_string(i));
            request->setHandleCloseActionsAsync(async);
            processors.push_back(boost::make_shared<RequestIos2MeetingProcessor>(meeting));
            request->addProcessor(processors.back());
            records.push_back(std::make_unique<CloseRecord>());
            records.back()->watch(request);
            requests.push_back(request);
        }
        // Started in a loop of their own, once every request has its processor and record. The
        // meeting needs all eight running together, so a limit below eight would hold each of them
        // until its wait runs out.
        for (const auto& request : requests)
            request->doStart();
        EXPECT_TRUE(waitForAllClosed(records, 30s));
        EXPECT_TRUE(drainNamedQueues());
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(records[i]->successes, 1);
            EXPECT_EQ(records[i]->closes, 1);
            EXPECT_EQ(records[i]->closeQueue, async ? "Background" : "MainWorkerQueue");
            EXPECT_EQ(processors[i]->body(), LoopbackServer::patternBytes(0, 64 * 1024));
            const auto threads = processors[i]->threads();
            ASSERT_FALSE(threads.empty());
            // A transfer stays on one thread from its first chunk to its last, so a processor
            // needs no lock of its own for state that only these calls touch.
            for (const auto& thread : threads) {
                EXPECT_EQ(thread, threads.front());
                EXPECT_NE(thread, std::this_thread::get_id());
            }
            // Looks only at earlier requests, so each pair is compared once, and their thread
            // lists have already been found not empty.
            for (int j = 0; j < i; ++j)
                EXPECT_NE(processors[j]->threads().front(), threads.front());
        }
    }
}

// The CPU time of every thread of this process so far.
std::chrono::microseconds requestIos2ProcessCpuTime()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // A timeval holds whole seconds and the remaining microseconds apart: 1 s and 500000 us become
    // 1500000 us. User and kernel time are added, as a handshake uses both.
    const auto micros = [](const timeval& t) {
        return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
    };
    return micros(usage.ru_utime) + micros(usage.ru_stime);
}

// Each request opens a connection of its own, so anything a handshake loads
// is paid per request: the system CA bundle libcurl would parse costs tens of
// ms of CPU each time, against a few ms for the whole exchange. CPU time, not
// wall time, so a loaded machine does not decide the result.
TEST_F(RequestIOS2Test, AConnectionCostsOnlyItsOwnHandshakeInCpuTime)
{
    server.reply("GET", "/device/cheap", Reply::text(200, "ok"));
    CloseRecord warmUp;
    run(makeRequest("/device/cheap"), warmUp); // process-wide set-up, once
    ASSERT_EQ(warmUp.successes, 1);

    constexpr int kRequests = 20;
    const auto before = requestIos2ProcessCpuTime();
    for (int i = 0; i < kRequests; ++i) {
        CloseRecord record;
        run(makeRequest("/device/cheap"), record);
        // Stops at the first failure, since an exchange that broke off early would distort the
        // average.
        ASSERT_EQ(record.successes, 1);
    }
    // Whole microseconds divided by the number of requests: 50000 us over 20 requests gives 2500
    // us each.
    const auto perRequest = (requestIos2ProcessCpuTime() - before) / kRequests;
    // About 2.5 ms here; about 30 ms with the bundle parsed per handshake.
    // The sanitizers multiply both, and a busy machine adds cache misses.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr auto kBound = 45ms;
#else
    // Nearly five times the usual 2.5 ms, yet less than half of the 30 ms that loading the bundle
    // would cost, so noise passes and the regression does not.
    constexpr auto kBound = 12ms;
#endif
    EXPECT_LT(perRequest, kBound) << perRequest.count() << " us of CPU per request";
}

TEST_F(RequestIOS2Test, ShutdownEndsEveryTransferWithTheAbortTextAndRefusesLaterStarts)
{
    Reply silent;
    silent.neverAnswer = true;
    server.reply("GET", "/device/silent", silent);
    // 100 pieces with 300 ms between them last about 30 s, so this transfer is certain to be in
    // mid-body when the shutdown comes.
    Reply slow = Reply::text(200, LoopbackServer::patternBytes(0, 100 * 100));
    slow.chunked = true;
    slow.pieceSize = 100;
    slow.pause = 300ms;
    server.reply("GET", "/device/slow", slow);

    std::vector<RequestPtr> requests;
    std::vector<std::unique_ptr<CloseRecord>> records;
    // The slow path must stay last, as requests.back() below is taken to be that request.
    for (const char* path : {"/device/silent", "/device/silent", "/device/silent", "/device/slow"}) {
        requests.push_back(makeRequest(path));
        records.push_back(std::make_unique<CloseRecord>());
        records.back()->watch(requests.back());
    }
    auto slowProcessor = boost::make_shared<RecordingProcessor>();
    requests.back()->addProcessor(slowProcessor);
    for (const auto& request : requests)
        request->doStart();
    // Shutdown has to meet both states: three requests still waiting for a response head, and one
    // that already has part of its body.
    EXPECT_TRUE(waitUntil([&] { return server.requestLines() == 4 && !slowProcessor->body().empty(); }));

    const auto started = std::chrono::steady_clock::now();
    TransferRegistry::sharedInstance().shutdown();
    EXPECT_LE(std::chrono::steady_clock::now() - started, 2s);
    // Read without polling, because shutdown may return only when no transfer is left running.
    EXPECT_EQ(TransferRegistry::sharedInstance().runningTransfers(), 0u);
    // The closes themselves are handled on a queue and can come after shutdown has returned, so
    // these are waited for.
    EXPECT_TRUE(waitForAllClosed(records));
    EXPECT_TRUE(drainNamedQueues());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(records[i]->failures, 1);
        EXPECT_EQ(records[i]->closes, 1);
        EXPECT_EQ(requests[i]->getErrorMessage(), RequestIOS2Delegate::AbortText);
    }

    // A request started after the shutdown must not hang its caller: it still gets a close, with
    // the same text as the aborted ones, and nothing of it reaches the server.
    CloseRecord late;
    auto request = makeRequest("/device/slow");
    late.watch(request);
    const int linesBefore = server.requestLines();
    request->doStart();
    EXPECT_TRUE(waitForClose(late, 2s));
    EXPECT_EQ(late.failures, 1);
    EXPECT_EQ(request->getErrorMessage(), RequestIOS2Delegate::AbortText);
    EXPECT_EQ(server.requestLines(), linesBefore);
}

} // namespace
