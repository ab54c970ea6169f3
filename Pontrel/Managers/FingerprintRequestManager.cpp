#include "Pontrel/Managers/FingerprintRequestManager.h"

#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/BridgeEventBus.h"
#include "Pontrel/application/KeldarEventBusDispatcher.h"
#include "Pontrel/generated/Wrappers/Config.h"
#include "Pontrel/generated/Wrappers/Events_ui.h"
#include "Pontrel/generated/Wrappers/Localised.h"
#include "Pontrel/generated/Wrappers/ServerModel_SecurityPolicy.h"
#include "Pontrel/generated/Wrappers/Sessions.h"
#include "Pontrel/helpers/Strings.h"

#include "Halvik/Platform/PlatformServices.h"

namespace Pontrel {

namespace {

// A handler that reaches the manager while the subscription's task runs,
// and keeps it alive for that long.
template <class E>
auto handlerOf(const std::shared_ptr<FingerprintRequestManager>& self,
               void (FingerprintRequestManager::*handler)(const E&))
{
    return [weak = std::weak_ptr<FingerprintRequestManager>(self), handler](const E& event) {
        if (auto manager = weak.lock()) {
            (manager.get()->*handler)(event);
        }
    };
}

} // namespace

std::shared_ptr<FingerprintRequestManager> FingerprintRequestManager::make(ApplicationServices& app)
{
    std::shared_ptr<FingerprintRequestManager> manager(new FingerprintRequestManager(app));
    manager->subscribe();
    return manager;
}

FingerprintRequestManager::FingerprintRequestManager(ApplicationServices& app)
    : service(app.platformServices->fingerprintService()), eventBus(app.eventBus), app_(app)
{
}

void FingerprintRequestManager::subscribe()
{
    const auto self = shared_from_this();
    subscriptions.subscribe(eventBus->attemptFingerprintAuth(),
                            handlerOf(self, &FingerprintRequestManager::onAttemptFingerprintAuth));
    subscriptions.subscribe(service->fingerprintReadStarted(), handlerOf(self, &FingerprintRequestManager::onReadStarted));
    subscriptions.subscribe(service->fingerprintReadResult(), handlerOf(self, &FingerprintRequestManager::onReadResult));
    subscriptions.subscribe(eventBus->loginSuccess(), handlerOf(self, &FingerprintRequestManager::onLoginSuccess));
    subscriptions.subscribe(eventBus->loginFailure(), handlerOf(self, &FingerprintRequestManager::onLoginFailure));
}

FingerprintReadiness FingerprintRequestManager::getFingerprintReadiness()
{
    FingerprintReadiness readiness;
    switch (service->getFingerprintAvailability()) {
    case Halvik::FingerprintAvailability::Available:
        readiness.hardwareAvailable = true;
        readiness.fingerEnrolled = true;
        break;
    case Halvik::FingerprintAvailability::NoEnrolledFingerprints:
        readiness.hardwareAvailable = true;
        break;
    default:
        break;
    }
    if (const auto config = app_.getCurrentServerConfig()) {
        if (const auto policy = config->getSecurityPolicy()) {
            readiness.securityPolicyAllows = policy->getAllowFingerprintLogin();
        }
    }
    if (const auto preferences = app_.getUserPreferences()) {
        readiness.userPreferenceAllows = preferences->isFingerprintLoginEnabled();
    }
    readiness.hasStoredCredentials = service->hasStoredCredentials();
    return readiness;
}

bool FingerprintRequestManager::storeNewFingerprintCredentials()
{
    std::unique_ptr<SecretText> username;
    std::unique_ptr<SecretText> password;
    if (const auto server = app_.getServer()) {
        if (const auto controller = server->getMiddlewareTokenController()) {
            // Read past the wrappers, so that the C copies are wiped as well.
            username = secretFromCStrAndFree(slots().AuthTokenController_getCurrentUsername(controller->ptr));
            password = secretFromCStrAndFree(slots().AuthTokenController_getCurrentPassword(controller->ptr));
        }
    }
    clearFingerprintCredentials();
    if (!username || !password || username->str().empty() || password->str().empty()) {
        return false;
    }
    return service->authenticateFingerprintStoreCredentials(LocalisedString::application_storeFingerprintCredentials(),
                                                            username->str(), password->str());
}

void FingerprintRequestManager::clearFingerprintCredentials()
{
    service->deleteStoredCredentials();
}

bool FingerprintRequestManager::hasStoredCredentials()
{
    return service->hasStoredCredentials();
}

void FingerprintRequestManager::onAttemptFingerprintAuth(const std::shared_ptr<AttemptFingerprintAuth>& event)
{
    if (getFingerprintReadiness().okayToAuthenticate()) {
        service->authenticateFingerprintGetCredentials(event->getDisplayMessage());
        return;
    }
    eventBus->cannotReadFingerprint()->dispatch(CannotReadFingerprint::make());
}

void FingerprintRequestManager::onReadStarted(const Halvik::FingerprintReadStartedEventPtr& event)
{
    eventBus->startedFingerprintRead()->dispatch(StartedFingerprintRead::make(event->displayMessage));
}

void FingerprintRequestManager::onReadResult(const Halvik::FingerprintEventPtr& event)
{
    const bool authenticated = event->result == Halvik::FingerprintReadResult::Authenticated;
    eventBus->fingerprintRead()->dispatch(FingerprintRead::make(authenticated, event->username.value_or(""),
                                                                event->password.value_or(""), event->stoppedReading,
                                                                static_cast<std::int32_t>(event->result), authenticated));
}

void FingerprintRequestManager::onLoginSuccess(const std::shared_ptr<LoginSuccess>&)
{
    const auto preferences = app_.getUserPreferences();
    if (!preferences || !preferences->shouldPromptToConfigureFingerprint()) {
        return;
    }
    if (!getFingerprintReadiness().userMayConfigure()) {
        return;
    }
    bool offeredBefore = false;
    didRaisePrompt.getAndUpdate([&](bool offered) {
        offeredBefore = offered;
        return true;
    });
    if (offeredBefore) {
        return;
    }
    // The core shows its second text as the dialog's caption.
    const DialogResult answer = app_.showDialog(true, LocalisedString::application_fingerprintLoginTitle_iOS(),
                                                LocalisedString::application_fingerprintStorePrompt_iOS(),
                                                DialogButtons::YesNo, DialogStyle::Information);
    if (answer == DialogResult::Yes) {
        preferences->setFingerprintLoginEnabled(true);
        if (!storeNewFingerprintCredentials()) {
            // Nothing was stored: a preference left on would promise a
            // biometric login that cannot work.
            preferences->setFingerprintLoginEnabled(false);
        }
    } else {
        preferences->setFingerprintLoginEnabled(false);
    }
    preferences->save();
}

void FingerprintRequestManager::onLoginFailure(const std::shared_ptr<LoginFailure>&)
{
    service->deleteStoredCredentials();
}

} // namespace Pontrel
