#pragma once
// FormAssignmentModel: the device API's form assignment, served by a
// LoopbackServer behind DeviceApiModel::requireSession. POST
// "/device/formsManagement/assignFormToUser" and
// "/device/formsManagement/assignFormToCurrentUser" take a
// WorkflowAssignmentRequest object ("formInstanceId", "assignmentType", and
// "assignee" for the first) and answer it back; a body that is not a JSON
// object gets 400. Every request's body is recorded, answered or not. Both
// routes can be switched to fail as a RouteFault.
//
// Any thread may call; the handler runs on the server's I/O thread.

#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/Loopback/LoopbackServer.h"
#include "TestSupport/Loopback/RouteFault.h"

#include <memory>
#include <string>
#include <vector>

namespace VelmorTest {

class FormAssignmentModel {
public:
    static constexpr const char* ToUserPath = "/device/formsManagement/assignFormToUser";
    static constexpr const char* ToCurrentUserPath = "/device/formsManagement/assignFormToCurrentUser";

    FormAssignmentModel(LoopbackServer& server, const DeviceApiModel& api);
    ~FormAssignmentModel();
    FormAssignmentModel(const FormAssignmentModel&) = delete;
    FormAssignmentModel& operator=(const FormAssignmentModel&) = delete;

    struct Received {
        std::string path;
        std::string body;
    };
    // In arrival order, over both routes.
    std::vector<Received> received() const;

    // Replaces both answers until switched back to RouteFault::None.
    void setFault(RouteFault fault);

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace VelmorTest
