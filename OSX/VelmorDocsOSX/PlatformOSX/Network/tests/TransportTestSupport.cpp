#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/TransportTestSupport.h"

#include "Halvik/Async/OperationQueue.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TransferRegistry.h"
#include "Keldar/tests/TestApplication.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/MainLoopHelpers.h"

#include <gtest/gtest.h>

namespace VelmorTest {

void CloseRecord::watch(const RequestPtr& request)
{
    auto& signals = request->getSignals();
    signals.success.connect([this](const RequestPtr&) { ++successes; });
    signals.failure.connect([this](const RequestPtr&) { ++failures; });
    signals.closed.connect([this](const RequestPtr&) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            const Halvik::OperationQueue* queue = Halvik::OperationQueue::current();
            closeQueue = queue ? queue->name() : "";
            closeThread = std::this_thread::get_id();
        }
        ++closes;
    });
}

namespace {

// What a test of the process changed in process-wide state goes back to
// how the process started: channels at their first threshold (a test that
// asks for more lines of one would otherwise show them in the next test),
// the test application's records, which would keep earlier sessions, and
// its wipe, which a test may make the real one: a later test's wipe would
// then end the whole process, as a successful run.
void resetProcessRecords()
{
    Zyr::ChannelContainer::instance()->setLogLevelOfAll(Zyr::Channel::WARN);
    TestApplication& app = TestApplication::instance();
    app.clearRecords();
    app.realWipe = false;
    app.onWipe = nullptr;
}

} // namespace

TransportTest::TransportTest()
{
    resetProcessRecords();
    // The program shuts its transport down only as it ends; a test that
    // does the same ends what its process can send.
    if (TransferRegistry::sharedInstance().isShutDown()) {
        ADD_FAILURE() << "an earlier test of this process shut the transport down";
    }
    // The application's start-up makes the work queue before any other
    // thread uses it.
    WorkQueue::sharedInstance();
    RequestIOS2Delegate::setTestAnchorFile(server.anchorFile());
}

TransportTest::~TransportTest()
{
    // Transfer threads end just after they post their close.
    waitUntil([] { return TransferRegistry::sharedInstance().runningTransfers() == 0; });
    TransferRegistry::sharedInstance().joinEnded();
    drainNamedQueues();
    RequestIOS2Delegate::setTestAnchorFile({});
    resetProcessRecords();
}

RequestPtr TransportTest::makeRequest(const std::string& path, int timeoutSeconds)
{
    RequestPtr request = Request::create(session, path);
    request->setTimeout(timeoutSeconds);
    return request;
}

bool TransportTest::waitForClose(const CloseRecord& record, std::chrono::milliseconds limit)
{
    return pumpMainLoopUntil([&record] { return record.closed(); }, limit);
}

bool TransportTest::waitForAllClosed(const std::vector<std::unique_ptr<CloseRecord>>& records,
                                     std::chrono::milliseconds limit)
{
    return pumpMainLoopUntil([&records] {
        for (const auto& record : records)
            if (!record->closed())
                return false;
        return true;
    }, limit);
}

std::pair<int, std::string> TransportTest::exchange(const RequestPtr& request)
{
    auto processor = boost::make_shared<RecordingProcessor>();
    request->addProcessor(processor);
    CloseRecord record;
    record.watch(request);
    request->doStart();
    EXPECT_TRUE(waitForClose(record));
    return {request->getHttpResponseCode(), processor->body()};
}

std::vector<RecordedRequest> TransportTest::requestsTo(const std::string& method, const std::string& target) const
{
    std::vector<RecordedRequest> found;
    for (const RecordedRequest& request : server.requests())
        if (request.method == method && request.target == target)
            found.push_back(request);
    return found;
}

} // namespace VelmorTest
