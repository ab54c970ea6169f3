#include "Keldar/Workflow/NoViewController.h"

#include "Keldar/Application.h"
#include "Keldar/LoginState.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Server/AuthToken.h"
#include "Keldar/Server/Server.h"
#include "Keldar/ServerConfig.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/Workflow/ConfirmSync.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/EventBus.h"

#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>

namespace {
const char* const kNoViewLogChannel = "NoViewController";
} // namespace

NoViewController::~NoViewController()
{
    unsubscribeAll();
}

void NoViewController::exit()
{
    unsubscribeAll();
}

void NoViewController::event(const AppEvents::ViewDestroyed&)
{
    ZYR_DEBUG(kNoViewLogChannel, "{0} event handled by NoViewController", "AppEvents::ViewDestroyed");
    EventBus::sharedInstance().subscribe(
        [this](const EventPtr& event) { rejectConfirmSync(boost::dynamic_pointer_cast<ConfirmSync>(event)); },
        nextHandlerId(), typeid(ConfirmSync));
}

void NoViewController::rejectConfirmSync(const boost::shared_ptr<ConfirmSync>& event)
{
    ZYR_DEBUG(kNoViewLogChannel, "{0}", "rejecting confirmSync because we're in a NoView state.");
    event->veto();
}

void NoViewController::event(const AppEvents::BecameForeground&)
{
    unsubscribeAll();
    Application& app = *getApp();
    const boost::shared_ptr<Server> server = app.getServer();
    const boost::shared_ptr<ServerConfig> config = app.getCurrentServerConfig();
    if (server && config) {
        // Both questions first: the answers are used together.
        const bool authenticated = server->getMiddlewareTokenController()->getToken()->isAuthenticated();
        const bool overLimit = config->getLoginState()->isTimeInBackgroundKnownAndOverPolicyLimit();
        if (authenticated && overLimit) {
            app.processEvent(boost::make_shared<AppEvents::Logout>());
            return;
        }
        if (authenticated) {
            ZYR_DEBUG(kNoViewLogChannel, "restoring browse workflow for {0}", static_cast<const void*>(server.get()));
            server->reEnterBrowseWorkflow();
            return;
        }
    }
    ZYR_DEBUG(kNoViewLogChannel, "{0}", "restoring to login screen");
    app.processEvent(boost::make_shared<AppEvents::RestoreLogin>());
}

void NoViewController::event(const AppEvents::ConfigBecameForeground&)
{
    getApp()->processEvent(boost::make_shared<AppEvents::RestoreConfig>());
}
