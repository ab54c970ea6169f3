#pragma once
// LoginWorkflowOSX: the login workflow of this platform. The user interface
// follows the login events on the event bus rather than this class, so
// every operation does nothing, and showing a login result logs nothing.

#include "Keldar/Workflow/LoginWorkflow.h"

class LoginWorkflowOSX : public LoginWorkflow {
public:
    void showLogin() override;
    void showLoginStatus(const LoginStatus::LoginSuccess& event) override;
    void showLoginStatus(const LoginStatus::LoginFailure& event) override;
};
