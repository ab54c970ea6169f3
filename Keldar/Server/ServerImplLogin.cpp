// The session's side of a login: what the token controller reports, with
// the server's reply. The reply carries the session id and the device key,
// so it is read field by field and never logged.

#include "Keldar/Application.h"
#include "Keldar/Generated/ServerModel/LoginResponse.h"
#include "Keldar/Generated/ServerModel/UserDTO.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/LocalisedString.h"
#include "Keldar/LoginState.h"
#include "Keldar/Server/ServerImpl.h"
#include "Keldar/ServerConfig.h"
#include "Keldar/ServerModelImpl/SecurityPolicyController.h"
#include "Keldar/ServerPreferences.h"
#include "Keldar/Workflow/LoginStatus.h"
#include "Ostrum/Debug/Channel.h"

#include <boost/make_shared.hpp>

namespace {

const char* const kServerLoginChannel = "Server";

} // namespace

void ServerImpl::middlewareTokenUpdated(bool success, const JsonWrapperPtr& response, bool online,
                                        const std::string& reason, const std::string& message)
{
    Application& app = *getApp();
    if (!success) {
        ZYR_DEBUG(kServerLoginChannel,
                  "middlewareTokenResponse reported a failed request. Reporting LoginStatus::Failure({0})", reason);
        app.processEvent(boost::make_shared<LoginStatus::LoginFailure>(reason, message));
        return;
    }
    if (online) {
        setOnline(true, true);
        // This answer is a sighting of the server, though the login request
        // reports its close only after this completion has run the wipe
        // check: without it a user back after the check-in time would be
        // wiped by a good online login.
        if (const ServerConfigPtr config = config_.get()) {
            if (const LoginStatePtr state = config->getLoginState()) {
                state->saveLastOnline();
            }
        }
        securityPolicyController_->updateSecurityPolicy();
    }
    const ServerConfigPtr config = config_.get();
    if (!config) {
        return;
    }
    const ServerModel::LoginResponsePtr reply =
        ServerModel::LoginResponse::make(response ? response : JsonWrapper::make());

    if (reply->hasServerName()) {
        const std::string serverName = reply->getServerName();
        if (serverName != config->getName()) {
            config->setName(serverName);
            config->save();
            ZYR_DEBUG(kServerLoginChannel, "Got serverName \"{0}\"", serverName);
        }
    } else {
        ZYR_DEBUG(kServerLoginChannel, "Could not read {0}", "serverName");
    }
    if (reply->hasUserName() && reply->getUserName() != config->getUserDisplayName()) {
        config->setUserDisplayName(reply->getUserName());
        config->save();
    }
    if (reply->hasTenantName() && reply->getTenantName() != config->getTenantName()) {
        config->setTenantName(reply->getTenantName());
        config->save();
    }
    if (reply->hasServerLoginName() && reply->getServerLoginName() != config->getServerLoginName()) {
        config->setServerLoginName(reply->getServerLoginName());
        config->save();
    }
    // A reply without a tenant leaves none, in memory until the next save.
    config->setTenantName(reply->hasTenantName() ? reply->getTenantName() : std::string());

    boost::shared_ptr<ServerModel::UserDTO> currentUser;
    if (reply->hasCurrentUser()) {
        if (const JsonWrapperPtr user = response->getSubObject("currentUser")) {
            currentUser = ServerModel::UserDTO::make(user->clone());
            if (const boost::shared_ptr<ServerPreferences> preferences = app.getServerPreferences()) {
                preferences->setCurrentUser(currentUser);
            }
        }
    }

    if (reply->hasDatabaseId()) {
        const std::string databaseID = reply->getDatabaseId();
        if (databaseID != getDatabaseID()) {
            setDatabaseID(databaseID);
        }
    }
    if (!isDataStoreAvailable() && !getDatabaseID().empty()) {
        makeDataStoreAvailable();
    }

    if (isDataStoreAvailable()) {
        if (const LoginStatePtr state = config->getLoginState()) {
            state->setWasLoggedInAtLastBackgroundOrExit(true);
        }
        app.processEvent(boost::make_shared<LoginStatus::LoginSuccess>(currentUser));
    } else {
        ZYR_DEBUG(kServerLoginChannel, "Datastore failed to initialise. Reporting LoginStatus::Failure()");
        app.processEvent(boost::make_shared<LoginStatus::LoginFailure>(LoginStatus::LoginFailure::INIT_FAILED,
                                                                       LocalisedString::INIT_FAILED()));
    }
}
