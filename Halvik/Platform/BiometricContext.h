#pragma once
// BiometricContext: what the fingerprint service asks of the system's
// biometric check; one context per question, let go afterwards. Error codes
// are the system's biometric error codes (-1 failed, -2 user cancel, -3
// fallback, -4 system cancel, -6 not available, -7 not enrolled); an absent
// code is no error, or an error of another kind.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Halvik {

enum class BiometryType { None, TouchID };

class BiometricContext {
public:
    struct Answer {
        bool ok = false;
        std::optional<std::int64_t> errorCode;
    };
    using EvaluationDone = std::function<void(const Answer&)>;

    virtual ~BiometricContext() = default;

    // Whether the system has the biometric policy at all; without it nothing
    // else is asked.
    virtual bool systemOffersBiometrics() = 0;
    // Whether the system can tell the biometry type.
    virtual bool systemReportsBiometryType() = 0;
    virtual Answer canEvaluateBiometrics() = 0;
    // Shows the system's prompt with the reason; `done` is called once, on
    // another thread.
    virtual void evaluateBiometrics(const std::string& reason, EvaluationDone done) = 0;
    virtual BiometryType biometryType() = 0;
};

} // namespace Halvik
