// Form assignment: the assignment words, the optional assignee and the two
// endpoints the forms layer calls.

#include "Keldar/ServerModelImpl/DeviceFormManagementController.h"
#include "Keldar/Generated/ServerModel/UserOrGroup.h"
#include "Keldar/Server/tests/ControllerTestSupport.h"
#include "Keldar/Server/tests/TestServer.h"

#include <gtest/gtest.h>

namespace {

using namespace ServerModel;
using VelmorTest::asTest;
using VelmorTest::TestServer;

TEST(WorkflowAssignmentRequestTest, AssignmentWordsAreExact)
{
    for (const auto& [text, value] : std::vector<std::pair<std::string, int>>{
             {"NONE", 1}, {"EDITOR", 2}, {"VIEWER", 3}, {"LOCKED", 4}, {"editor", 0}}) {
        auto assignment = WorkflowAssignmentRequest::make();
        assignment->setString("assignmentType", text);
        EXPECT_EQ(assignment->getAssignmentType(), value) << text;
    }
    auto assignment = WorkflowAssignmentRequest::make();
    assignment->setAssignmentType(static_cast<AssignmentType>(5));
    EXPECT_EQ(assignment->getString("assignmentType"), "");
}

TEST(WorkflowAssignmentRequestTest, TheAssigneeIsOptional)
{
    auto assignment = WorkflowAssignmentRequest::make();
    assignment->setFormInstanceId(77);
    assignment->setAssignmentType(AssignmentType_EDITOR);
    EXPECT_FALSE(assignment->hasAssignee());
    EXPECT_FALSE(assignment->getAssignee());
    EXPECT_EQ(JsonValue::parse(assignment->toString()), JsonValue::parse(R"({"assignmentType": "EDITOR", "formInstanceId": 77})"));

    auto assignee = UserOrGroup::make();
    assignee->setId(9);
    assignment->setAssignee(assignee);
    EXPECT_EQ(JsonValue::parse(assignment->toString())["assignee"], JsonValue::parse(R"({"id": 9})"));
    assignment->setAssignee(UserOrGroupPtr());
    EXPECT_FALSE(assignment->hasAssignee());
}

TEST(DeviceFormManagementControllerTest, AssignmentsArePostedAndAnEmptyBodyIsAGet)
{
    auto server = boost::make_shared<TestServer>();
    auto controller = boost::make_shared<DeviceFormManagementController>(server);
    auto assignment = WorkflowAssignmentRequest::make();
    assignment->setFormInstanceId(77);

    RequestPtr accepted;
    auto request = asTest(controller->assignFormToUser(
        assignment, [&](const RequestPtr& r) { accepted = r; }, [](const RequestPtr&) {}, RequestPriority::Normal,
        false));
    EXPECT_EQ(server->testFactory()->paths().back(), "/device/formsManagement/assignFormToUser");
    EXPECT_EQ(request->getScrambledPostDataFile().filename(), "assignFormToUser");
    EXPECT_EQ(request->bodyText(), assignment->toString());
    request->respond(200, {"ignored"});
    EXPECT_EQ(accepted, request);

    auto withoutBody = controller->makeRequestForAssignFormToCurrentUser(WorkflowAssignmentRequestPtr());
    EXPECT_EQ(server->testFactory()->paths().back(), "/device/formsManagement/assignFormToCurrentUser");
    EXPECT_FALSE(withoutBody->isPost());
}

} // namespace
