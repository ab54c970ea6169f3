#pragma once
// A LoginWorkflow that records every call as text ("showLoginStatus
// failure SERVER_UNAVAILABLE: <message>") with the thread it came on, and
// runs a test's hook inside showLogin. Registered through the platform's
// maker by install().

#include "Keldar/Workflow/LoginStatus.h"
#include "Keldar/Workflow/LoginWorkflow.h"

#include <boost/make_shared.hpp>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VelmorTest {

class RecordingLoginWorkflow : public LoginWorkflow {
public:
    struct Call {
        std::string text;
        std::thread::id thread;
    };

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

    std::vector<Call> calls() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> result;
        for (const Call& call : calls()) {
            result.push_back(call.text);
        }
        return result;
    }

    // Run inside showLogin, when set (set it before the call).
    std::function<void()> onShowLogin;

private:
    void record(std::string text)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back({std::move(text), std::this_thread::get_id()});
    }

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

} // namespace VelmorTest
