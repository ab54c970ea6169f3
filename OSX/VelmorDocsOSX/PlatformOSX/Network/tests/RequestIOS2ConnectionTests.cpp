// The connections the transport keeps open between exchanges, against the
// loopback server: how many it opens, what it does when the server closes
// them, that no trust decision outlives a change of the certificate, and
// that neither a prompt nor a shutdown leaves anything stuck.
#include "Keldar/Server/RequestPriority.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2Delegate.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TransferRegistry.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TrustPromptPresenter.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/ScriptedTrustPromptPresenter.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/TransportTestSupport.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/MainLoopHelpers.h"

#include <gtest/gtest.h>

namespace {

using namespace VelmorTest;
using namespace std::chrono_literals;

class ConnectionReuseTest : public ::testing::Test, public TransportTest {
protected:
    ConnectionReuseTest()
    {
        server.reply("GET", "/device/small", Reply::text(200, "small"));
        server.reply("POST", "/device/post", Reply::text(200, "{}"));
        TrustPromptPresenter::setSharedInstance(presenter);
        session->setRestrictedSSL(false);
    }

    ~ConnectionReuseTest() override { TrustPromptPresenter::setSharedInstance({}); }

    struct Batch {
        std::vector<RequestPtr> requests;
        std::vector<std::unique_ptr<CloseRecord>> records;

        int successes() const
        {
            int count = 0;
            for (const auto& record : records)
                count += record->successes;
            return count;
        }
        // The failures' texts, for the test's message.
        std::string errors() const
        {
            std::string text;
            for (const auto& request : requests)
                if (!request->getErrorMessage().empty())
                    text += request->getErrorMessage() + "\n";
            return text;
        }
    };

    // Puts the requests on the session's request queue (at most four of a
    // server in flight), as the core does.
    Batch enqueue(int count, const std::string& path = "/device/small")
    {
        Batch batch;
        for (int i = 0; i < count; ++i) {
            RequestPtr request = makeRequest(path);
            if (path == "/device/post")
                request->setJsonPostDataInMemory(R"({"n":)" + std::to_string(i) + "}");
            batch.records.push_back(std::make_unique<CloseRecord>());
            batch.records.back()->watch(request);
            batch.requests.push_back(request);
        }
        for (const auto& request : batch.requests)
            request->enqueue(RequestPriority::Normal);
        return batch;
    }

    // One GET of "/device/small" to its close: whether it succeeded.
    bool fetch()
    {
        CloseRecord record;
        const RequestPtr request = makeRequest("/device/small");
        record.watch(request);
        request->doStart();
        EXPECT_TRUE(waitForClose(record));
        lastError = request->getErrorMessage();
        return record.successes == 1;
    }
    std::string lastError;

    boost::shared_ptr<ScriptedTrustPromptPresenter> presenter = boost::make_shared<ScriptedTrustPromptPresenter>();
};

TEST_F(ConnectionReuseTest, TwentyExchangesThroughTheRequestQueueOpenAtMostFourConnections)
{
    // The first contact saves the certificate, which closes the connection
    // it was decided on (a save empties the pool).
    ASSERT_TRUE(fetch());
    const int accepted = server.connectionsAccepted();

    Batch batch = enqueue(20);
    ASSERT_TRUE(waitForAllClosed(batch.records, 60s));
    EXPECT_EQ(batch.successes(), 20);
    EXPECT_EQ(server.requestLines(), 21);
    EXPECT_GE(server.connectionsAccepted() - accepted, 1);
    EXPECT_LE(server.connectionsAccepted() - accepted, 4);
    EXPECT_EQ(server.handshakes(), server.connectionsAccepted());
    EXPECT_LE(TransferRegistry::sharedInstance().transferThreads(), TransferRegistry::TransferThreads);
}

TEST_F(ConnectionReuseTest, AServerThatClosesIdleConnectionsAfterEachReplyStillServesEveryExchange)
{
    // At once after the reply, and after a pause short enough to race the
    // client's next request on the same connection.
    for (const auto idle : {0ms, 3ms}) {
        SCOPED_TRACE(idle.count());
        server.setCloseIdleAfter(idle);
        const int acceptedBefore = server.connectionsAccepted();
        constexpr int kOneByOne = 10;
        for (int i = 0; i < kOneByOne; ++i)
            EXPECT_TRUE(fetch()) << i << ": " << lastError;
        Batch gets = enqueue(12);
        Batch posts = enqueue(8, "/device/post");
        ASSERT_TRUE(waitForAllClosed(gets.records, 60s));
        ASSERT_TRUE(waitForAllClosed(posts.records, 60s));
        EXPECT_EQ(gets.successes(), 12) << gets.errors();
        EXPECT_EQ(posts.successes(), 8) << posts.errors();
        // The server's closes were felt: more connections than four in
        // flight need when they stay open.
        EXPECT_GT(server.connectionsAccepted() - acceptedBefore, 4);
    }
    int posted = 0;
    for (const RecordedRequest& request : requestsTo("POST", "/device/post"))
        posted += request.complete ? 1 : 0;
    EXPECT_GE(posted, 16);
}

TEST_F(ConnectionReuseTest, ForgettingTheSavedCertificateBringsANewHandshakeAndThePromptAgain)
{
    server.setCertificateKind(CertificateKind::SelfSigned);
    presenter->script(TrustPromptPresenter::ContinueButton);
    ASSERT_TRUE(fetch());
    ASSERT_EQ(presenter->shown().size(), 1u);
    ASSERT_TRUE(session->getSavedCert());

    // Saving closed the connection the prompt accepted; the next one is
    // decided silently against the saved certificate, and then reused.
    ASSERT_TRUE(fetch());
    const int handshakes = server.handshakes();
    ASSERT_TRUE(fetch());
    ASSERT_TRUE(fetch());
    EXPECT_EQ(server.handshakes(), handshakes);
    EXPECT_EQ(presenter->shown().size(), 1u);

    session->clearSavedCert();
    presenter->script(TrustPromptPresenter::CancelButton);
    EXPECT_FALSE(fetch());
    EXPECT_EQ(server.handshakes(), handshakes + 1);
    ASSERT_EQ(presenter->shown().size(), 2u);
    EXPECT_EQ(presenter->shown().back().title, "Cannot Verify Server Identity");
    EXPECT_EQ(server.requestLines(), 4);
}

TEST_F(ConnectionReuseTest, AServerRestartedWithAnotherCertificateGetsNoExchangeOnTheOldDecision)
{
    server.setCertificateKind(CertificateKind::SelfSigned);
    presenter->script(TrustPromptPresenter::ContinueButton);
    ASSERT_TRUE(fetch());
    ASSERT_TRUE(fetch()); // on a connection decided silently, now kept open
    const int handshakes = server.handshakes();
    const int lines = server.requestLines();

    server.restart(CertificateKind::SelfSignedOther);
    for (int i = 0; i < 5; ++i)
        presenter->script(TrustPromptPresenter::CancelButton);
    Batch batch = enqueue(4);
    ASSERT_TRUE(waitForAllClosed(batch.records, 60s));
    EXPECT_FALSE(fetch());
    EXPECT_EQ(batch.successes(), 0);
    EXPECT_EQ(server.requestLines(), lines);
    EXPECT_GE(server.handshakes(), handshakes + 5);
    // The first prompt, then at least one for the batch (handshakes that meet
    // an open prompt for the same certificate join it) and one for the
    // last fetch, as a refusal is not remembered; never more than one each.
    const auto shown = presenter->shown();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_LE(shown.size(), 6u);
    for (std::size_t i = 1; i < shown.size(); ++i)
        EXPECT_EQ(shown[i].title, "Server Identity Has Changed");
}

TEST_F(ConnectionReuseTest, ResettingTheConnectionsMakesTheNextExchangeConnectAnew)
{
    ASSERT_TRUE(fetch());
    ASSERT_TRUE(fetch());
    const int accepted = server.connectionsAccepted();
    Request::resetConnections();
    ASSERT_TRUE(fetch());
    EXPECT_EQ(server.connectionsAccepted(), accepted + 1);
    ASSERT_TRUE(fetch());
    EXPECT_EQ(server.connectionsAccepted(), accepted + 1);
}

TEST_F(ConnectionReuseTest, PromptsHoldingEveryTransferThreadStallNoOtherExchange)
{
    server.setCertificateKind(CertificateKind::SelfSigned);
    constexpr std::size_t kHeld = TransferRegistry::TransferThreads;
    Zyr::ChannelContainer::GetChannel("RequestIOS2")->SetThreshold(Zyr::Channel::DEBUG);
    CoreLogCapture log;
    Batch held;
    for (std::size_t i = 0; i < kHeld; ++i) {
        RequestPtr request = makeRequest("/device/small");
        held.records.push_back(std::make_unique<CloseRecord>());
        held.records.back()->watch(request);
        held.requests.push_back(request);
        request->doStart();
    }
    // One question for the one certificate; every other handshake waits on it.
    ASSERT_TRUE(pumpMainLoopUntil(
        [&] {
            return presenter->openPrompts() == 1
                && log.matching("Joining the open trust prompt for").size() == kHeld - 1;
        },
        30s));

    // A certificate the test's anchors trust: no prompt for this one.
    server.setCertificateKind(CertificateKind::TestRoot);
    EXPECT_TRUE(fetch());
    EXPECT_GT(TransferRegistry::sharedInstance().transferThreads(), TransferRegistry::TransferThreads);

    while (presenter->answerOpen(TrustPromptPresenter::CancelButton)) {
    }
    ASSERT_TRUE(waitForAllClosed(held.records, 30s));
    EXPECT_EQ(held.successes(), 0);
    // The extra thread ends once the set is whole again.
    EXPECT_TRUE(waitUntil([] {
        TransferRegistry::sharedInstance().joinEnded();
        return TransferRegistry::sharedInstance().transferThreads() <= TransferRegistry::TransferThreads;
    }));
}

TEST_F(ConnectionReuseTest, ShutdownWithExchangesRunningAndAPromptOpenEndsWithinTwoSeconds)
{
    Reply silent;
    silent.neverAnswer = true;
    server.reply("GET", "/device/silent", silent);
    ASSERT_TRUE(fetch()); // an idle connection in the pool as well

    server.setCertificateKind(CertificateKind::SelfSigned);
    CloseRecord prompted;
    const RequestPtr held = makeRequest("/device/small");
    prompted.watch(held);
    held->doStart();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return presenter->openPrompts() == 1; }, 30s));

    server.setCertificateKind(CertificateKind::TestRoot);
    const int linesBefore = server.requestLines();
    Batch running;
    for (int i = 0; i < 3; ++i) {
        RequestPtr request = makeRequest("/device/silent");
        running.records.push_back(std::make_unique<CloseRecord>());
        running.records.back()->watch(request);
        running.requests.push_back(request);
        request->doStart();
    }
    ASSERT_TRUE(waitUntil([&] { return server.requestLines() == linesBefore + 3; }));

    const auto started = std::chrono::steady_clock::now();
    TransferRegistry::sharedInstance().shutdown();
    EXPECT_LE(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_EQ(TransferRegistry::sharedInstance().runningTransfers(), 0u);
    EXPECT_EQ(TransferRegistry::sharedInstance().transferThreads(), 0u);
    ASSERT_TRUE(waitForClose(prompted));
    ASSERT_TRUE(waitForAllClosed(running.records));
    EXPECT_EQ(prompted.failures, 1);
    for (const auto& record : running.records) {
        EXPECT_EQ(record->failures, 1);
        EXPECT_EQ(record->closes, 1);
    }
    for (const auto& request : running.requests)
        EXPECT_EQ(request->getErrorMessage(), RequestIOS2Delegate::AbortText);
}

} // namespace
