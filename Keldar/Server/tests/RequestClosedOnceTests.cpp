// Acting once on a request's close, whenever the close comes: before the
// handler is connected, inside the connection (after the handler is in and
// before the status is looked at), or later.

#include "Keldar/Server/RequestClosedOnce.h"
#include "Keldar/Server/tests/TestRequest.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using VelmorTest::TestRequest;

enum class CloseAt { Before, InTheConnection, After, Never };

// Answers the request when destroyed. Held by a slot that tracks an object
// already gone, it is released by the next connection to the signal, after
// that connection's slot is in and before the connecting call returns.
struct RequestCloseAnswerOnRelease {
    boost::weak_ptr<TestRequest> request;
    int code = 200;
    ~RequestCloseAnswerOnRelease()
    {
        if (const auto open = request.lock()) {
            open->respond(code);
        }
    }
};

void answerInTheNextConnection(const boost::shared_ptr<TestRequest>& request, int code)
{
    auto release = boost::make_shared<RequestCloseAnswerOnRelease>();
    release->request = request;
    release->code = code;
    Request::Signal::slot_type decoy([release](const RequestPtr&) {});
    const auto gone = boost::make_shared<int>(0);
    decoy.track(gone);
    request->getSignals().closed.connect(decoy);
}

} // namespace

TEST(RequestClosedOnce, TheHandlerRunsOnceWheneverTheRequestCloses)
{
    const struct {
        const char* name;
        CloseAt at;
        int code;
        int runs;
        Request::Status status;
    } cases[] = {
        {"closed before", CloseAt::Before, 200, 1, Request::goodClosed},
        {"closed in the connection", CloseAt::InTheConnection, 200, 1, Request::goodClosed},
        {"failed in the connection", CloseAt::InTheConnection, 500, 1, Request::badClosed},
        {"closed later", CloseAt::After, 304, 1, Request::goodClosed},
        {"never closed", CloseAt::Never, 200, 0, Request::newRequest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto request = boost::make_shared<TestRequest>(boost::shared_ptr<Server>(), "https://host/once");
        if (c.at == CloseAt::Before) {
            request->respond(c.code);
        } else if (c.at == CloseAt::InTheConnection) {
            answerInTheNextConnection(request, c.code);
        }
        std::vector<Request::Status> seen;
        whenRequestClosed(request, [&seen](const RequestPtr& closed) { seen.push_back(closed->getStatus()); });
        if (c.at == CloseAt::InTheConnection) {
            ASSERT_NE(request->getStatus(), Request::newRequest) << "the decoy answered inside the connection";
        }
        if (c.at == CloseAt::After) {
            request->respond(c.code);
        }
        ASSERT_EQ(seen.size(), static_cast<std::size_t>(c.runs));
        if (c.runs > 0) {
            EXPECT_EQ(seen.front(), c.status);
        }
    }
}

// A close on the transport's thread while another thread connects: the
// handler runs once and the signals it connects to are never gone.
TEST(RequestClosedOnce, ACloseOnAnotherThreadDuringTheConnectionRunsTheHandlerOnce)
{
    for (int round = 0; round < 100; ++round) {
        const auto request = boost::make_shared<TestRequest>(boost::shared_ptr<Server>(), "https://host/race");
        std::atomic<int> runs{0};
        std::atomic<bool> go{false};
        std::thread transport([&] {
            while (!go.load()) {
            }
            request->respond(200);
        });
        go = true;
        whenRequestClosed(request, [&runs](const RequestPtr&) { ++runs; });
        transport.join();
        ASSERT_EQ(runs.load(), 1) << "round " << round;
    }
}
