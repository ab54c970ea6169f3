#pragma once
// FingerprintServiceIOS: the fingerprint service over a biometric context
// (one made per question) and the protected credentials store. The
// credentials item is the store's item of service APP_NAME and account
// KEY_NAME, holding a UTF-8 JSON object with text members "username" and
// "password"; nothing here writes it.
//
// On Linux (the one-argument constructor) the context is the system without
// biometrics and the store never touches the keyring: no Linux store
// releases a secret only after a fingerprint match, so the service reports
// GenericUnavailable, starts no prompt and every read ends in SystemError.
//
// Threads: any thread may call. A credentials read runs on
// WorkQueues::Background() and blocks one of its threads while the store's
// prompt is up; a prompt's answer is dispatched from the context's thread.
// Events are delivered on the dispatchers' queue (the default "Event Queue").
// Held in a std::shared_ptr: a queued read keeps the service alive.

#include "Halvik/Platform/BiometricContext.h"
#include "Halvik/Platform/FingerprintService.h"
#include "Halvik/Platform/Json/JsonService.h"
#include "Halvik/Platform/ProtectedCredentialsStore.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Halvik {

class BundleInfo;

class FingerprintServiceIOS : public FingerprintService, public std::enable_shared_from_this<FingerprintServiceIOS> {
public:
    using ContextMaker = std::function<std::shared_ptr<BiometricContext>()>;

    explicit FingerprintServiceIOS(JsonServicePtr jsonService);
    // The service name from the bundle's "CFBundleName".
    FingerprintServiceIOS(JsonServicePtr jsonService, const BundleInfo& bundle, ContextMaker makeContext,
                          std::shared_ptr<ProtectedCredentialsStore> store);

    static FingerprintAvailability availabilityFor(const std::optional<std::int64_t>& errorCode);
    static FingerprintReadResult readResultFor(const std::optional<std::int64_t>& errorCode);

    std::shared_ptr<FingerprintReadStartedDispatcher> fingerprintReadStarted() const override;
    void setFingerprintReadStarted(std::shared_ptr<FingerprintReadStartedDispatcher> dispatcher);
    std::shared_ptr<FingerprintEventDispatcher> fingerprintReadResult() const override;
    void setFingerprintReadResult(std::shared_ptr<FingerprintEventDispatcher> dispatcher);

    FingerprintAvailability getFingerprintAvailability() override;
    bool authenticateFingerprint(const std::string& message) override;
    bool authenticateFingerprintGetCredentials(const std::string& message) override;
    // Does nothing and answers false.
    bool authenticateFingerprintStoreCredentials(const std::string& message, const std::string& username,
                                                 const std::string& password) override;
    bool hasStoredCredentials() override;
    bool deleteStoredCredentials() override;
    // A prompt already shown is not withdrawn.
    void stopRequestingFingerprint() override;
    // "Touch ID" or "None".
    std::string biometryTypeName() override;

    const std::string APP_NAME;
    const std::string KEY_NAME = "FingerprintCredentials";
    const std::string FIELD_USERNAME = "username";
    const std::string FIELD_PASSWORD = "password";
    const JsonServicePtr jsonService;

private:
    void dispatchStarted(const std::string& message) const;
    void readCredentials(const std::string& message);

    const ContextMaker makeContext_;
    const std::shared_ptr<ProtectedCredentialsStore> store_;
    mutable std::mutex dispatchersMutex_;
    std::shared_ptr<FingerprintReadStartedDispatcher> fingerprintReadStarted_;
    std::shared_ptr<FingerprintEventDispatcher> fingerprintReadResult_;
};

} // namespace Halvik
