#pragma once
// The Linux side of the fingerprint service. fprintd can verify a finger,
// but nothing ties a Secret Service item to that result, so a keyring read
// after a fingerprint check would be a gate in the interface, not a
// protection. The context therefore answers as a system without the
// biometric policy, and the store holds nothing and never touches the
// keyring. Both keep no state: any thread.

#include "Halvik/Platform/BiometricContext.h"
#include "Halvik/Platform/ProtectedCredentialsStore.h"

namespace Halvik {

class NoBiometricContext : public BiometricContext {
public:
    bool systemOffersBiometrics() override { return false; }
    bool systemReportsBiometryType() override { return false; }
    Answer canEvaluateBiometrics() override { return {}; }
    // Never called by the service (the system offers no policy); answers
    // failed at once should anyone ask.
    void evaluateBiometrics(const std::string&, EvaluationDone done) override { done({}); }
    BiometryType biometryType() override { return BiometryType::None; }
};

// Answers itemNotFound to everything.
class NoProtectedCredentialsStore : public ProtectedCredentialsStore {
public:
    Copy copyMatching(const std::string&, const std::string&, const std::string&) override { return {}; }
    std::int32_t probe(const std::string&, const std::string&) override { return itemNotFound; }
    std::int32_t remove(const std::string&, const std::string&) override { return itemNotFound; }
};

} // namespace Halvik
