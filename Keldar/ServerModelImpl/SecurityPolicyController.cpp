#include "Keldar/ServerModelImpl/SecurityPolicyController.h"

#include "Keldar/Application.h"
#include "Keldar/JSON/JsonProcessor.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Server/AuthToken.h"
#include "Keldar/Server/Server.h"
#include "Keldar/ServerConfig.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Task/DispatchType.h"

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

namespace ServerModel {

namespace {

const char* const kPolicyServerChannel = "Server";
const char* const kPolicyControllerChannel = "SecurityPolicyController";

// The settings that decide which credentials may be kept.
bool policySignInSettingsDiffer(const ::SecurityPolicy& oldPolicy, const ::SecurityPolicy& newPolicy)
{
    return oldPolicy.isAllowCachedCredentials() != newPolicy.isAllowCachedCredentials()
        || oldPolicy.isAllowAutomaticLogin() != newPolicy.isAllowAutomaticLogin()
        || oldPolicy.getAllowRememberUsername() != newPolicy.getAllowRememberUsername()
        || oldPolicy.isAllowOfflineLogin() != newPolicy.isAllowOfflineLogin();
}

} // namespace

SecurityPolicyController::SecurityPolicyController(const boost::shared_ptr<::Server>& server)
    : SecurityPolicyControllerBase(server)
{
}

SecurityPolicyController::~SecurityPolicyController() = default;

RequestPtr SecurityPolicyController::updateSecurityPolicy()
{
    const boost::shared_ptr<::Server> server = getServer();
    if (!server) {
        return {};
    }
    // Held until the request has started: a second caller gets this one.
    std::lock_guard<std::recursive_mutex> lock(pendingMutex_);
    if (pendingRequest) {
        return pendingRequest;
    }
    const RequestPtr request = makeRequestForGetPolicy();
    if (!request) {
        return {};
    }
    request->setTimeout(TimeoutSeconds);
    if (const ServerConfigPtr config = server->getConfig()) {
        const std::string etag = config->getSecurityPolicyEtag();
        if (!etag.empty()) {
            request->setRequestETag(etag);
        }
    }

    const boost::weak_ptr<SecurityPolicyController> weakSelf = shared_from_this();
    // The request owns its processor for its whole life, so the processor's
    // slot must not own the request.
    const boost::weak_ptr<Request> weakRequest = request;
    JsonProcessor::make(request, [weakSelf, weakRequest](const JsonWrapperPtr& reply) {
        const boost::shared_ptr<SecurityPolicyController> self = weakSelf.lock();
        const RequestPtr delivering = weakRequest.lock();
        if (self && delivering) {
            self->handleSecurityPolicyResponse(delivering, reply);
        }
    });
    Request::RequestSignals& signals = request->getSignals();
    signals.closed.connect([weakSelf](const RequestPtr& closed) {
        if (const boost::shared_ptr<SecurityPolicyController> self = weakSelf.lock()) {
            self->requestClosed(closed);
        }
    });
    signals.notModified.connect([](const RequestPtr&) {
        ZYR_DEBUG(kPolicyServerChannel, "Server responded not modified to security policy request.");
    });

    pendingRequest = request;
    if (const boost::shared_ptr<AuthTokenController> tokens = server->getMiddlewareTokenController()) {
        tokens->getToken()->applyTo(*request);
    }
    try {
        request->doStart();
    } catch (...) {
        // It never closes: nothing would clear it, and no later fetch could
        // start.
        pendingRequest.reset();
        request->disconnectAll();
        throw;
    }
    return request;
}

void SecurityPolicyController::requestClosed(const RequestPtr& request)
{
    std::lock_guard<std::recursive_mutex> lock(pendingMutex_);
    if (request == pendingRequest) {
        pendingRequest.reset();
    }
}

void SecurityPolicyController::handleSecurityPolicyResponse(const RequestPtr& request, const JsonWrapperPtr& reply)
{
    const boost::shared_ptr<::Server> server = getServer();
    if (!server || !reply) {
        return;
    }
    const ServerConfigPtr config = server->getConfig();
    const SecurityPolicyPtr newPolicy = ::SecurityPolicy::make(reply);
    const SecurityPolicyConstPtr oldPolicy = server->getSecurityPolicy();

    const bool changed = oldPolicy && !(*oldPolicy == *newPolicy);
    const bool firstServerPolicy
        = (config && !config->hasSavedSecurityPolicy()) || !oldPolicy || !oldPolicy->isServerPolicy();
    if (!changed && !firstServerPolicy) {
        return;
    }
    ZYR_DEBUG(kPolicyServerChannel, "Got new security policy: {0}", *newPolicy);

    if (changed) {
        queueLegacyAcksForPolicyChanges(oldPolicy, newPolicy);
    }

    // Data already at rest stays as it is: only the first server policy
    // decides about encryption.
    const bool oldEncryption = oldPolicy ? oldPolicy->getAllowDeviceEncryption() : true;
    const bool newEncryption = newPolicy->getAllowDeviceEncryption();
    if (!oldPolicy || newEncryption != oldEncryption) {
        if (firstServerPolicy) {
            ZYR_DEBUG(kPolicyServerChannel, "Saving new encryption setting: {0}", newEncryption);
        } else {
            ZYR_WARN(kPolicyServerChannel, "Ignoring new encryption setting of {0}", newEncryption);
            newPolicy->setAllowDeviceEncryption(oldEncryption);
        }
    }

    if (config) {
        config->saveSecurityPolicy(newPolicy, request ? request->getResponseETag() : std::string());
    } else {
        ZYR_WARN(kPolicyControllerChannel, "Could not save new security policy as server config was null");
    }

    // The credentials are stored again under the rules of the policy just
    // saved. Without an old policy nothing says what was kept, so the rules
    // are applied as well: that never keeps more than the new policy allows.
    if (!oldPolicy || policySignInSettingsDiffer(*oldPolicy, *newPolicy)) {
        if (const boost::shared_ptr<AuthTokenController> tokens = server->getMiddlewareTokenController()) {
            tokens->resetStoredUsernameAndPassword();
        }
    }

    getApp()->raiseEvent(boost::make_shared<AppEvents::SecurityPolicyChanged>(), DispatchType::WorkerThread);
}

} // namespace ServerModel
