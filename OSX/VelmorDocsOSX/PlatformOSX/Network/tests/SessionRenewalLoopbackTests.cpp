// A session that the server no longer holds, end to end: the server drops
// the session while downloads run, and a user signed in offline sees the
// server come back. Real session, store and download queue over the
// platform's transport against the loopback device-API server, which
// counts what reaches it.

#include "Keldar/Data/DownloadQueueImpl.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeData/NodeDataFactory.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/Server/RequestFactory.h"
#include "Keldar/Server/tests/TestWebSocketManagerMaker.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/WebSocketManagerIOS.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "Ostrum/Task/WorkQueue.h"
#include "Ostrum/Task/tests/ManualScheduler.h"
#include "TestSupport/Loopback/FileDownloadModel.h"
#include "TestSupport/Loopback/LoopbackWebSocket.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <map>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;

std::string renewalTestDocument(std::int64_t id, std::size_t size)
{
    std::string bytes;
    bytes.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes += static_cast<char>((i * 13 + static_cast<std::size_t>(id)) % 251);
    }
    return bytes;
}

std::string renewalDecrypted(const boost::filesystem::path& path)
{
    const InputStreamPtr stream = LocalStorage().openRead(path, Zyr::Crypto::KeyType::BinaryData);
    return std::string((std::istreambuf_iterator<char>(stream->get())), std::istreambuf_iterator<char>());
}

class SessionRenewalLoopbackTest : public LoggedInLoopbackTest {
protected:
    ~SessionRenewalLoopbackTest() override
    {
        files.openGate();
        closeStore();
        stopSession();
        setWebSocketManagerMaker({});
    }

    DataStoreImpl::Makers makers()
    {
        DataStoreImpl::Makers made = DataStoreImpl::defaultMakers();
        const boost::shared_ptr<SyncControllerRecorder> recorder = recorder_;
        made.syncController = [recorder](const DataStorePtr&) { return recorder; };
        made.nodeIndex = [](const DataStorePtr&) { return boost::make_shared<FakeNodeIndex>(); };
        return made;
    }

    std::size_t logins() const { return requestsTo("POST", DeviceApiModel::LoginPath).size(); }

    // A request through the session's queue: its status once closed.
    int queued(const std::string& path)
    {
        const RequestPtr request = session->getRequestFactory()->makeRequest(path);
        CloseRecord record;
        record.watch(request);
        request->enqueue(RequestPriority::Normal);
        EXPECT_TRUE(waitForClose(record, 30s));
        return request->getHttpResponseCode();
    }

    // Every request the server saw whose cookie names an empty session.
    std::vector<RecordedRequest> emptySessionCookies() const
    {
        std::vector<RecordedRequest> found;
        for (const RecordedRequest& request : server.requests()) {
            if (request.header("Cookie").value_or("") == "JSESSIONID=") {
                found.push_back(request);
            }
        }
        return found;
    }

    FileDownloadModel files{server, model};
    boost::shared_ptr<SyncControllerRecorder> recorder_ = boost::make_shared<SyncControllerRecorder>();
};

} // namespace

// The server drops the session while four downloads run: the refusals that
// follow collapse into one login, and each refused download goes out once
// more after it, with the new session.
TEST_F(SessionRenewalLoopbackTest, ASessionDroppedDuringDownloadsIsRenewedOnceAndEveryDownloadCompletes)
{
    ASSERT_NO_FATAL_FAILURE(loginAndOpenStore(makers()));
    const boost::shared_ptr<DownloadQueue> queue = store->getDownloadQueue();
    ASSERT_TRUE(queue);
    std::map<std::int64_t, std::string> bytes;
    for (std::int64_t id = 301; id <= 308; ++id) {
        bytes[id] = renewalTestDocument(id, 20000 + static_cast<std::size_t>(id % 5) * 3000);
        files.setDocument(id, bytes[id]);
    }
    ASSERT_TRUE(drainNamedQueues());
    ASSERT_EQ(logins(), 1u);
    const std::size_t drainedBefore = recorder_->count("noBinaryDataLeft");

    // The first answer waits at the gate, the other downloads behind it.
    files.closeGate();
    std::atomic<bool> queuedAll{false};
    WorkQueue::sharedInstance().performOnMainWorkerThread([&, queue] {
        for (const auto& [id, content] : bytes) {
            const auto node = boost::make_shared<Node>(*NodeID::makeChannelNodeID(id), "Document " + std::to_string(id));
            node->setNodeType(Node::NODE_TYPE_FILE);
            queue->queueDownloadFor(NodeID::makeChannelNodeID(id), RequestPriority::Normal, node, false);
        }
        queuedAll = true;
    });
    ASSERT_TRUE(pumpMainLoopUntil([&] { return queuedAll.load(); }));
    ASSERT_TRUE(files.waitForHeldAnswer());
    model.expireSessions();
    files.openGate();

    ASSERT_TRUE(pumpMainLoopUntil([&] { return recorder_->count("noBinaryDataLeft") > drainedBefore; }, 90s));
    ASSERT_TRUE(drainNamedQueues());

    EXPECT_EQ(logins(), 2u);
    const std::vector<RecordedRequest> all = server.requests();
    std::size_t renewal = all.size();
    std::size_t seenLogins = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].method == "POST" && all[i].target == DeviceApiModel::LoginPath && ++seenLogins == 2) {
            renewal = i;
        }
    }
    ASSERT_LT(renewal, all.size());
    // With the new session each document goes out once. A request that left
    // with the old one before the login may still reach the server after
    // the login's record on a slow machine; its refusal is what sends it
    // again, so it is not counted here.
    const std::string renewed = "JSESSIONID=" + session->getMiddlewareTokenController()->getToken()->getSessionID();
    std::map<std::string, int> afterRenewal;
    for (std::size_t i = renewal + 1; i < all.size(); ++i) {
        if (all[i].target.rfind(FileDownloadModel::FilePrefix, 0) == 0
            && all[i].header("Cookie").value_or("") == renewed) {
            ++afterRenewal[all[i].target];
        }
    }
    for (const auto& [target, count] : afterRenewal) {
        EXPECT_EQ(count, 1) << target << " went out more than once with the new session";
    }
    // Only the downloads in flight as the session ended met a refusal: the
    // others waited for the new session.
    std::size_t fileRequests = 0;
    for (const RecordedRequest& request : all) {
        fileRequests += request.target.rfind(FileDownloadModel::FilePrefix, 0) == 0 ? 1 : 0;
    }
    EXPECT_LE(fileRequests, bytes.size() + DownloadQueueImpl::MaxInFlight);
    for (const auto& [id, content] : bytes) {
        SCOPED_TRACE(id);
        EXPECT_EQ(files.answers(id), std::vector<int>{200});
        const auto path = store->getNodeDataFactory()->getDownloadedFilePath(*NodeID::makeChannelNodeID(id));
        ASSERT_TRUE(boost::filesystem::exists(path));
        EXPECT_EQ(renewalDecrypted(path), content);
        EXPECT_FALSE(queue->isQueued(NodeID::makeChannelNodeID(id)));
    }
    EXPECT_TRUE(session->isOnline());
}

// Signed in offline while the server was down; once it is back the client
// logs in with the stored credentials before anything that needs a session
// goes out, and then the server's pages and the push channel work.
TEST_F(SessionRenewalLoopbackTest, AnOfflineSignInLogsInOnlineWhenTheServerIsBackBeforeUsingIt)
{
    config->saveSecurityPolicy(SecurityPolicy::make(JsonWrapper::make(std::string(
                                   R"({"ServerPolicy": true, "allowCachedCredentials": true, "allowOfflineLogin": true, )"
                                   R"("allowWebsockets": true, "allowDeviceEncryption": true})"))),
                               "");
    ManualScheduler socketScheduler;
    setWebSocketManagerMaker([&socketScheduler](const ServerPtr& owner, const std::string& url) {
        return boost::make_shared<WebSocketManagerIOS>(owner, url, socketScheduler, std::chrono::seconds(20));
    });
    LoopbackWebSocket sockets{server, model};
    // A ping answers without a session, as the product's server does.
    model.setPingAnswersWithoutSession(true);
    // A first online login keeps the credentials and the store's name; the
    // program then ends.
    DataStoreImpl::setMakers(makers());
    ASSERT_NO_FATAL_FAILURE(login());
    ASSERT_TRUE(pumpMainLoopUntil([&] { return sockets.openSessions() == 1; }, 30s));
    stopSession();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return sockets.openSessions() == 0; }, 30s));
    const std::size_t loginsBefore = logins();
    const std::size_t socketsBefore = static_cast<std::size_t>(sockets.acceptedSessions());

    // The next start finds the server down and signs in offline.
    server.stopListening();
    session = ServerImpl::make(config, scheduler);
    app.setServer(session);
    session->getMiddlewareTokenController()->getToken()->setCredentials(Credentials("alice", Password));
    ASSERT_TRUE(session->tryOfflineLogin());
    EXPECT_FALSE(session->isOnline());

    // The server is back; the client tries to connect (as a sync does).
    server.resumeListening();
    const std::size_t requestsBefore = server.requests().size();
    ASSERT_TRUE(session->probeIsOnline());
    ASSERT_TRUE(pumpMainLoopUntil(
        [&] { return session->isOnline() && !session->getMiddlewareTokenController()->isLoggingIn(); }, 30s));
    EXPECT_EQ(logins(), loginsBefore + 1);
    const std::string sessionId = session->getMiddlewareTokenController()->getToken()->getSessionID();
    ASSERT_FALSE(sessionId.empty());
    EXPECT_TRUE(model.isSessionLive(sessionId));

    // The server's pages answer, and the push channel opens with the session.
    EXPECT_EQ(queued(DeviceApiModel::LibrariesPath), 200);
    ASSERT_TRUE(pumpMainLoopUntil(
        [&] { return static_cast<std::size_t>(sockets.acceptedSessions()) == socketsBefore + 1; }, 30s));
    ASSERT_TRUE(drainNamedQueues());
    EXPECT_EQ(logins(), loginsBefore + 1);

    const std::vector<RecordedRequest> all = server.requests();
    for (std::size_t i = requestsBefore; i < all.size(); ++i) {
        const RecordedRequest& request = all[i];
        if (request.target == DeviceApiModel::LoginPath || request.target == DeviceApiModel::PingPath) {
            continue;
        }
        EXPECT_EQ(request.header("Cookie").value_or(""), "JSESSIONID=" + sessionId)
            << request.method << " " << request.target << " went out without the new session";
    }
    EXPECT_TRUE(emptySessionCookies().empty());
    // The socket goes with the session, before its server side.
    closeStore();
    stopSession();
}
