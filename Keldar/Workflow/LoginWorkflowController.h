#pragma once
// LoginWorkflowController: the login state of the application's workflow
// machine. On entry it decides what the user sees first (the login screen,
// with an automatic login when a server is configured, or the choice of a
// demonstration or a manual configuration); on an attempt it runs the login
// action; it shows the outcome through its LoginWorkflow.
//
// The login action is a fixed chain: the attempt must carry the current
// server's token; a first login to a server refreshes the security policy;
// the server's version is asked when unknown (the forms edition needs 4.0
// or later); then the session tries its offline login and validates the
// credentials online. Each step reads the current server afresh, so a
// logout or a change of server makes the later steps do nothing; every
// failure is fed to the machine as a LoginStatus::LoginFailure. The policy
// and version steps wait for their requests' close, which is acted on once
// even when it came before the wait was set up.
//
// The machine drives entry, exit and the event hooks from its thread (an
// attempt on the caller's thread); configChanged runs on the UI thread; the
// request steps on the threads that close the requests. No lock: each step
// reads only the application's current objects.

#include "Keldar/Server/Request.h"
#include "Keldar/Workflow/StateMachineState.h"
#include "Ostrum/HasEventHandlers.h"

#include <boost/shared_ptr.hpp>

#include <string>

class AuthToken;
class LoginWorkflow;

namespace AppEvents {
class Logout;
} // namespace AppEvents

namespace ConfigStatus {
class ConfigSet;
} // namespace ConfigStatus

namespace LoginStatus {
class AttemptLogin;
class LoginFailure;
class LoginSuccess;
} // namespace LoginStatus

class LoginWorkflowController : public StateMachine::SimpleState<LoginWorkflowController>, public HasEventHandlers {
public:
    // The message of the failure fed for a stale attempt.
    static const std::string TOKEN_ERROR_MESSAGE;

    // Makes the workflow through LoginWorkflow::construct and registers with
    // it; an empty workflow fails the null-pointer check.
    LoginWorkflowController();
    // Unsubscribes and detaches from the workflow.
    ~LoginWorkflowController() override;
    LoginWorkflowController(const LoginWorkflowController&) = delete;
    LoginWorkflowController& operator=(const LoginWorkflowController&) = delete;

    void entry() override;
    void exit() override;

    void event(const LoginStatus::AttemptLogin& event);
    void event(const LoginStatus::LoginSuccess& event);
    // Ends an authenticated session before the failure is shown.
    void event(const LoginStatus::LoginFailure& event);
    void event(const AppEvents::Logout& event);

    void onConfigSet(const boost::shared_ptr<ConfigStatus::ConfigSet>& event);

    // The steps of the login action.
    void doLoginAction(const boost::shared_ptr<AuthToken>& token);
    void checkServerVersion();
    void determinedServerVersion(std::string version);
    void policyUpdateFinished(const boost::shared_ptr<AuthToken>& token);
    void policyUpdateFailed(const RequestPtr& request);

    LoginWorkflow& getWorkflow() { return *workflow_; }

private:
    const boost::shared_ptr<LoginWorkflow> workflow_;
    // Dropped by the destructor, so that tasks and request handlers still
    // pending then do nothing.
    boost::shared_ptr<void> alive_ = boost::shared_ptr<int>(new int(0));
};
