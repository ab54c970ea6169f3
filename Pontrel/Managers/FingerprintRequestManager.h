#pragma once
// FingerprintRequestManager: the core's biometric login requests answered
// with the utility library's fingerprint service. A request the five
// conditions allow starts the service's read of the stored credentials;
// any other is refused at once with CannotReadFingerprint. The service's
// start and result come back to the core as StartedFingerprintRead and
// FingerprintRead, the latter carrying the read credentials into the
// login. After a login, at most once per run, the user is offered
// biometric login; every failed login deletes the stored credentials.
//
// Whether biometric login is on lives in the core's user preferences. The
// preference is left on only when the service took the credentials: a
// service that cannot store them (the Linux one cannot) would otherwise
// leave a login method that can never work.
//
// Passwords: copies taken from the core are wiped before they are freed,
// and no event of a read is ever logged.
//
// Threads: the core's events arrive on the bridge's delivery queue, the
// service's on its event queue; the offer blocks its delivery thread while
// the dialog is open. The five operations may be called from any thread.
// Made with make(), which subscribes; it lives as long as the handlers
// that are running.

#include "Pontrel/application/SubscriptionsEx.h"

#include "Halvik/Async/Atomic.h"
#include "Halvik/Platform/FingerprintService.h"

#include <memory>

namespace Pontrel {

class ApplicationServices;
class AttemptFingerprintAuth;
class BridgeEventBus;
class LoginFailure;
class LoginSuccess;

class FingerprintReadiness {
public:
    bool hardwareAvailable = false;
    bool fingerEnrolled = false;
    bool userPreferenceAllows = false;
    bool securityPolicyAllows = false;
    bool hasStoredCredentials = false;

    bool userMayConfigure() const { return hardwareAvailable && securityPolicyAllows; }
    bool okayToAuthenticate() const
    {
        return hardwareAvailable && fingerEnrolled && userPreferenceAllows && securityPolicyAllows
               && hasStoredCredentials;
    }
};

class FingerprintRequestManager : public std::enable_shared_from_this<FingerprintRequestManager> {
public:
    // The service of the application's platform services, which must have one.
    static std::shared_ptr<FingerprintRequestManager> make(ApplicationServices& app);
    FingerprintRequestManager(const FingerprintRequestManager&) = delete;
    FingerprintRequestManager& operator=(const FingerprintRequestManager&) = delete;

    FingerprintReadiness getFingerprintReadiness();
    // The current login's credentials behind the biometric check; answers
    // whether the service stored them. The old ones are deleted first.
    bool storeNewFingerprintCredentials();
    void clearFingerprintCredentials();
    bool hasStoredCredentials();

    void onAttemptFingerprintAuth(const std::shared_ptr<AttemptFingerprintAuth>& event);
    void onReadStarted(const Halvik::FingerprintReadStartedEventPtr& event);
    void onReadResult(const Halvik::FingerprintEventPtr& event);
    void onLoginSuccess(const std::shared_ptr<LoginSuccess>& event);
    void onLoginFailure(const std::shared_ptr<LoginFailure>& event);

    const std::shared_ptr<Halvik::FingerprintService> service;
    const std::shared_ptr<BridgeEventBus> eventBus;
    SubscriptionsEx subscriptions;
    Halvik::AtomicBool didRaisePrompt{false};

private:
    explicit FingerprintRequestManager(ApplicationServices& app);
    void subscribe();

    ApplicationServices& app_;
};

} // namespace Pontrel
