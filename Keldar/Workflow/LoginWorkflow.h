#pragma once
// LoginWorkflow: the core's interface to the platform's login screens. The
// login state's controller owns one, made by construct() through the maker
// that the platform layer registers at start-up, and calls it to show the
// login screen, the choice between a demonstration and a manual server
// configuration, and login results. The controller registers itself with
// setController; the workflow only points back.

#include "Ostrum/ExceptionBase.h"

#include <boost/shared_ptr.hpp>

#include <functional>
#include <string>

class LoginWorkflowController;

namespace LoginStatus {
class LoginFailure;
class LoginSuccess;
} // namespace LoginStatus

class LoginWorkflow {
public:
    // construct() was called before the platform registered its maker.
    class NoPlatformWorkflow : public Zyr::ExceptionBase {
    public:
        using Zyr::ExceptionBase::ExceptionBase;
    };

    using Maker = std::function<boost::shared_ptr<LoginWorkflow>()>;

    LoginWorkflow() = default;
    LoginWorkflow(const LoginWorkflow&) = delete;
    LoginWorkflow& operator=(const LoginWorkflow&) = delete;
    virtual ~LoginWorkflow();

    virtual void showLogin() = 0;
    // Does nothing here.
    virtual void askForDemoOrManualConfig();
    // Each logs an ERROR on "LoginWorkflow" here: a platform that shows
    // results overrides both.
    virtual void showLoginStatus(const LoginStatus::LoginSuccess& event);
    virtual void showLoginStatus(const LoginStatus::LoginFailure& event);
    // Does nothing here.
    virtual void configChanged();
    // Does nothing here; no code of the core calls it.
    virtual void showLocalFileEmplacementFailureMessage(const std::string& message);

    void setController(LoginWorkflowController* controller) { controller_ = controller; }

    // A new workflow of the platform's class; NoPlatformWorkflow before a
    // maker is registered.
    static boost::shared_ptr<LoginWorkflow> construct();
    // Registers the platform's maker, replacing any earlier one; an empty
    // maker unregisters. Any thread.
    static void setMaker(Maker maker);

protected:
    LoginWorkflowController* controller_ = nullptr;
};

using LoginWorkflowPtr = boost::shared_ptr<LoginWorkflow>;
