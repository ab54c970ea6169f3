/*
 * Picks the first login screen on entry and carries a login attempt through its chain of steps.
 * doLoginAction starts the chain, and checkServerVersion and determinedServerVersion continue it,
 * either directly or from the handler of a closed request. The controller stores nothing about an
 * attempt: what a step learns travels in its closure or sits in the server's objects. Failures are
 * fed back as events, so the LoginFailure hook is where they reach the screen.
 */
#include "Keldar/Workflow/LoginWorkflowController.h"

#include "Keldar/Application.h"
#include "Keldar/ClientConfig.h"
#include "Keldar/Data/DeviceInfo.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Server/AuthToken.h"
#include "Keldar/Server/RequestClosedOnce.h"
#include "Keldar/Server/Server.h"
#include "Keldar/ServerConfig.h"
#include "Keldar/ServerModelImpl/DeviceLoginController.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/ServerModelImpl/SecurityPolicyController.h"
#include "Keldar/UserPreferences.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/Workflow/ConfigStatus.h"
#include "Keldar/Workflow/LoginStatus.h"
#include "Keldar/Workflow/LoginWorkflow.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/Task/WorkQueue.h"
#include "Ostrum/VersionNumber.h"

#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>

namespace {

const char* const kLoginControllerLogChannel = "LoginWorkflowController";

// Goes through the application rather than straight to the workflow, so that the LoginFailure hook
// can end an authenticated session before the message is shown.
void feedLoginFailure(const std::string& status, const std::string& message)
{
    getApp()->processEvent(boost::make_shared<LoginStatus::LoginFailure>(status, message));
}

// The version the sign-in learnt goes with the server's configuration; it is
// written at once for the configured server (another server's is written
// when it becomes the configured one).
void keepServerVersion(const std::string& version)
{
    const boost::shared_ptr<Server> server = getApp()->getServer();
    const ServerConfigPtr config = server ? server->getConfig() : ServerConfigPtr();
    // An unchanged version needs no write, and an empty one must not replace a version learnt
    // earlier.
    if (version.empty() || !config || config->getServerVersion() == version) {
        return;
    }
    config->setServerVersion(version);
    // The version is set on the session's configuration in either case; only the write depends on
    // that configuration having the same address as the current one.
    const ServerConfigPtr current = getApp()->getCurrentServerConfig();
    if (current && current->isSameAddressAs(config)) {
        config->save();
    }
}

} // namespace

const std::string LoginWorkflowController::TOKEN_ERROR_MESSAGE
    = "Tried to do the login action for a token other than the middleware token for the current server.";

// When no maker is registered, construct() throws NoPlatformWorkflow and no controller comes into
// being.
LoginWorkflowController::LoginWorkflowController() : workflow_(LoginWorkflow::construct())
{
    workflow_->setController(this);
}

LoginWorkflowController::~LoginWorkflowController()
{
    unsubscribeAll();
    // Expires the weak pointers held by queued UI tasks and request handlers, which test them
    // before they use the controller.
    alive_.reset();
    // The workflow is shared and may outlive the controller, so its plain back pointer has to be
    // cleared here.
    if (workflow_) {
        workflow_->setController(nullptr);
    }
}

void LoginWorkflowController::entry()
{
    const boost::weak_ptr<void> alive = alive_;
    // Subscribed before the default configuration is set below, so that a ConfigSet raised from
    // then on can reach the workflow.
    EventBus::sharedInstance().subscribe(
        [this, alive](const EventPtr& event) {
            // The task may run after the delivery has returned, so it captures the event by shared
            // pointer and tests the alive mark when it runs, not when it is queued.
            WorkQueue::sharedInstance().performOnUIThreadOrNow([this, alive, event] {
                const auto configSet = boost::dynamic_pointer_cast<ConfigStatus::ConfigSet>(event);
                if (configSet && !alive.expired()) {
                    onConfigSet(configSet);
                }
            });
        },
        nextHandlerId(), typeid(ConfigStatus::ConfigSet));

    Application& app = *getApp();
    if (app.hasCurrentServerConfig()) {
        workflow_->showLogin();
        // Called after showLogin, so the login screen has been asked for before an automatic
        // attempt can produce a result to show on it.
        app.maybeLoginWithStoredCredentials();
    } else if (!app.shouldSkipDemoOrManualConfig()) {
        workflow_->askForDemoOrManualConfig();
    } else {
        app.getClientConfig()->setCurrentServerConfig(app.getDefaultConfig(), true);
        workflow_->showLogin();
    }
}

void LoginWorkflowController::exit()
{
    // Undoes the subscription of entry(), which subscribes again each time the state is entered.
    // The alive mark stays set, so request steps under way still continue.
    unsubscribeAll();
}

void LoginWorkflowController::onConfigSet(const boost::shared_ptr<ConfigStatus::ConfigSet>&)
{
    workflow_->configChanged();
}

void LoginWorkflowController::event(const LoginStatus::AttemptLogin& event)
{
    doLoginAction(event.getAuthToken());
}

void LoginWorkflowController::event(const LoginStatus::LoginSuccess& event)
{
    workflow_->showLoginStatus(event);
}

void LoginWorkflowController::event(const LoginStatus::LoginFailure& event)
{
    Application& app = *getApp();
    // A failure can arrive while a session is authenticated; without this the user would see a
    // failed login with the session still open.
    if (const boost::shared_ptr<Server> server = app.getServer(); server && app.isAuthenticated()) {
        server->endSession();
    }
    workflow_->showLoginStatus(event);
}

void LoginWorkflowController::event(const AppEvents::Logout&)
{
    if (const boost::shared_ptr<Server> server = getApp()->getServer()) {
        server->endSession();
    }
}

void LoginWorkflowController::doLoginAction(const boost::shared_ptr<AuthToken>& token)
{
    const boost::shared_ptr<Server> server = getApp()->getServer();
    if (!server) {
        return;
    }
    // Compares the pointers, not the contents: another token object with the same credentials is
    // refused as stale, for example one made before the server was changed.
    if (token != server->getMiddlewareTokenController()->getToken()) {
        ZYR_ERROR(kLoginControllerLogChannel, "{0} {1}", TOKEN_ERROR_MESSAGE, static_cast<const void*>(token.get()));
        feedLoginFailure("Token Error", TOKEN_ERROR_MESSAGE);
        return;
    }

    // A login counts as the first only when no policy etag is stored and the policy in use did not
    // come from the server. With an etag stored, or a server policy already loaded, the refresh is
    // skipped and the chain goes directly to the version check.
    const bool firstLogin
        = server->getConfig()->getSecurityPolicyEtag().empty() && !server->getSecurityPolicy()->isServerPolicy();
    if (!firstLogin) {
        server->setFirstTimeLoginToServer(false);
        checkServerVersion();
        return;
    }

    server->setFirstTimeLoginToServer(true);
    getApp()->getUserPreferences()->setShowGettingStartedAtLogin(true);
    ZYR_DEBUG(kLoginControllerLogChannel, "{0}", "Refreshing security policy before processing first login");
    const RequestPtr refresh = server->getSecurityPolicyController()->updateSecurityPolicy();
    const boost::weak_ptr<void> alive = alive_;
    // The handler carries the alive mark because the request may close after the controller is
    // gone.
    whenRequestClosed(refresh, [this, alive, token](const RequestPtr& closed) {
        if (alive.expired()) {
            return;
        }
        // A success or a 304 continues; an exception in another slot of the
        // success step leaves the status at goodResponse, still a reply.
        if (closed->getStatus() == Request::badClosed) {
            policyUpdateFailed(closed);
        } else {
            policyUpdateFinished(token);
        }
    });
}

void LoginWorkflowController::policyUpdateFinished(const boost::shared_ptr<AuthToken>&)
{
    if (getApp()->getServer()) {
        checkServerVersion();
    }
}

void LoginWorkflowController::policyUpdateFailed(const RequestPtr& request)
{
    feedLoginFailure(LoginStatus::LoginFailure::SERVER_UNAVAILABLE, request->failureTextForUser());
}

void LoginWorkflowController::checkServerVersion()
{
    const boost::shared_ptr<Server> server = getApp()->getServer();
    if (!server) {
        return;
    }
    // A version already known continues the chain at once on the calling thread, without a
    // request.
    if (const std::string known = server->getServerVersionString(); !known.empty()) {
        determinedServerVersion(known);
        return;
    }
    // Shared between the request, which fills it, and the handler, which reads it after the close;
    // a local string would be gone by then.
    const auto version = boost::make_shared<std::string>();
    const RequestPtr request = server->getDeviceLoginController()->requestServerVersion(version);
    const boost::weak_ptr<void> alive = alive_;
    whenRequestClosed(request, [this, alive, version](const RequestPtr& closed) {
        if (alive.expired()) {
            return;
        }
        switch (closed->getHttpResponseCode()) {
        case Request::HTTP_STATUS_OK:
        case Request::HTTP_STATUS_NOT_MODIFIED:
            // Kept with the configuration: the next start signs in offline
            // only with the server's version known.
            keepServerVersion(*version);
            determinedServerVersion(*version);
            break;
        case Request::HTTP_STATUS_NOT_FOUND:
            // A server without the version resource counts as known, with an
            // empty version.
            determinedServerVersion(*version);
            break;
        // Every other code ends the chain here, so neither the offline nor the online login is
        // tried.
        default:
            feedLoginFailure(LoginStatus::LoginFailure::SERVER_UNAVAILABLE, closed->failureTextForUser());
            break;
        }
    });
}

// Takes an empty version as "known, but not stated". The forms edition refuses it, while other
// editions go on to log in.
void LoginWorkflowController::determinedServerVersion(std::string version)
{
    const boost::shared_ptr<Server> server = getApp()->getServer();
    if (!server) {
        return;
    }
    if (DeviceInfo::sharedInstance().isVelmorForms()) {
        const VersionNumberPtr number = version.empty() ? VersionNumberPtr() : VersionNumber::read(version);
        if (!number || *number < VersionNumber(4, 0, 0, 0)) {
            feedLoginFailure(LoginStatus::LoginFailure::SERVER_UNAVAILABLE,
                             "VelmorDocs Server must be at least version 4.0 to use VelmorForms.");
            return;
        }
    }
    // The offline login comes first, and the online validation follows whatever its outcome, since
    // no result is examined between the two.
    server->tryOfflineLogin();
    server->getMiddlewareTokenController()->tryValidateOnline();
}
