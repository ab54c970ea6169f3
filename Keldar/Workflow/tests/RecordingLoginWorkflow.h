#pragma once
// A LoginWorkflow that records every call as text ("showLoginStatus
// failure SERVER_UNAVAILABLE: <message>") with the thread it came on, and
// runs a test's hook inside showLogin. Registered through the platform's
// maker by install().

#include "Keldar/Workflow/LoginStatus.h"
#include "Keldar/Workflow/LoginWorkflow.h"
#include "Keldar/Workflow/tests/WorkflowCallRecorder.h"

#include <boost/make_shared.hpp>

#include <functional>
#include <string>

namespace VelmorTest {

class RecordingLoginWorkflow : public LoginWorkflow, public WorkflowCallRecorder {
public:
    // Registers a maker that remembers the workflow it made last in `made`.
    static void install(boost::shared_ptr<RecordingLoginWorkflow>* made)
    {
        LoginWorkflow::setMaker([made]() -> boost::shared_ptr<LoginWorkflow> {
            auto workflow = boost::make_shared<RecordingLoginWorkflow>();
            if (made) {
                *made = workflow;
            }
            return workflow;
        });
    }

    void showLogin() override
    {
        record("showLogin");
        if (onShowLogin) {
            onShowLogin();
        }
    }
    void askForDemoOrManualConfig() override { record("askForDemoOrManualConfig"); }
    void showLoginStatus(const LoginStatus::LoginSuccess&) override { record("showLoginStatus success"); }
    void showLoginStatus(const LoginStatus::LoginFailure& event) override
    {
        record("showLoginStatus failure " + event.getLoginStatus() + ": " + event.getMessage());
    }
    void configChanged() override { record("configChanged"); }

    // Run inside showLogin, when set (set it before the call).
    std::function<void()> onShowLogin;
};

} // namespace VelmorTest
