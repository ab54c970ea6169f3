#pragma once
// LocalAuthenticationService: a check of the user's presence by biometrics
// or the device's PIN, answered by an outcome promise. Any thread may call.

#include "Halvik/Async/Promise.h"

#include <string>

namespace Halvik {

enum class AuthenticationOutcomeEnum { failed, failedOff, authenticated, cancelled };

class AuthenticationOutcome {
public:
    explicit AuthenticationOutcome(AuthenticationOutcomeEnum outcome = AuthenticationOutcomeEnum::failed)
        : outcome(outcome)
    {
    }
    AuthenticationOutcomeEnum outcome;
};

class LocalAuthenticationService {
public:
    virtual ~LocalAuthenticationService() = default;

    virtual bool deviceHasPinId() = 0;
    virtual bool deviceHasBioId() = 0;
    virtual bool deviceHasBioOrPinId() = 0;
    virtual PromisePtr<AuthenticationOutcome> authenticateUsingBioId(const std::string& message) = 0;
    virtual PromisePtr<AuthenticationOutcome> authenticateUsingBioOrPinId(const std::string& message) = 0;
};

} // namespace Halvik
