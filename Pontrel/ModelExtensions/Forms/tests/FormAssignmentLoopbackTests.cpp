// The form assignment endpoints of the loopback server, reached through the
// core's own controller over a real login: the bodies the server receives,
// and the two faults a failing server shows.

#include "Keldar/Generated/ServerModel/UserOrGroup.h"
#include "Keldar/ServerModelImpl/DeviceFormManagementController.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "TestSupport/Loopback/FormAssignmentModel.h"
#include "TestSupport/MainLoopHelpers.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>

namespace {

// Sends form assignments through a controller built on the logged-in session, then checks what the
// loopback server's assignment model recorded. A test logs in first and calls assign, which builds
// the request, picks one of two routes, pumps the main loop until a callback has stored its
// outcome, and returns that outcome as text. The model is shared by the calls of a test: it
// collects the requests and holds the fault that later ones meet.
class FormAssignmentLoopbackTest : public VelmorTest::LoggedInLoopbackTest {
protected:
    // "ok" or "failed" once the request ended.
    std::string assign(bool toUser, std::int64_t instance, std::optional<std::int64_t> assignee)
    {
        auto assignment = ServerModel::WorkflowAssignmentRequest::make();
        assignment->setFormInstanceId(instance);
        assignment->setAssignmentType(ServerModel::AssignmentType_EDITOR);
        // Without an assignee the field stays unset, and the body is then expected to lack the
        // member rather than hold a null.
        if (assignee) {
            auto who = ServerModel::UserOrGroup::make();
            who->setId(*assignee);
            assignment->setAssignee(who);
        }
        const auto controller = boost::make_shared<ServerModel::DeviceFormManagementController>(session);
        // Shared by pointer, so a callback that comes after the wait below has given up still
        // writes to live memory. 0 is pending, 1 ok, 2 failed.
        const auto outcome = std::make_shared<std::atomic<int>>(0);
        const auto ok = [outcome](const RequestPtr&) { *outcome = 1; };
        const auto failed = [outcome](const RequestPtr&) { *outcome = 2; };
        const RequestPtr request = toUser ? controller->assignFormToUser(assignment, ok, failed, RequestPriority::Normal, true)
                                          : controller->assignFormToCurrentUser(assignment, ok, failed,
                                                                                RequestPriority::Normal, true);
        EXPECT_TRUE(request);
        EXPECT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return outcome->load() != 0; }, std::chrono::seconds(60)));
        return *outcome == 1 ? "ok" : *outcome == 2 ? "failed" : "pending";
    }

    VelmorTest::FormAssignmentModel assignments{server, model};
};

} // namespace

TEST_F(FormAssignmentLoopbackTest, TheServerReceivesEachAssignmentOnItsRouteAndFaultsFailIt)
{
    ASSERT_NO_FATAL_FAILURE(login());

    EXPECT_EQ(assign(false, 7, std::nullopt), "ok");
    EXPECT_EQ(assign(true, 8, 12), "ok");
    auto received = assignments.received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].path, VelmorTest::FormAssignmentModel::ToCurrentUserPath);
    // Comparing parsed values makes the order of the members irrelevant, while an extra member
    // would still fail the check.
    EXPECT_EQ(nlohmann::json::parse(received[0].body),
              nlohmann::json::parse(R"({"formInstanceId": 7, "assignmentType": "EDITOR"})"));
    EXPECT_EQ(received[1].path, VelmorTest::FormAssignmentModel::ToUserPath);
    EXPECT_EQ(nlohmann::json::parse(received[1].body)["assignee"]["id"], 12);

    for (const auto fault : {VelmorTest::RouteFault::ServerError, VelmorTest::RouteFault::CloseWithoutAnswer}) {
        assignments.setFault(fault);
        EXPECT_EQ(assign(true, 9, 12), "failed") << int(fault);
    }
    // A fault stays set until it is replaced; the last call shows that the same session works
    // again after two failures.
    assignments.setFault(VelmorTest::RouteFault::None);
    EXPECT_EQ(assign(true, 10, 12), "ok");
}
