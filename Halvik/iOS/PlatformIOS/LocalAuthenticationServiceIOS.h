#pragma once
// LocalAuthenticationServiceIOS: no presence check is offered. Every
// presence answer is false, and both checks answer a promise rejected,
// before it is returned, with "Not supported on OSX" (the system's own text,
// kept for its callers). No prompt is ever shown; any thread.

#include "Halvik/Platform/LocalAuthenticationService.h"

namespace Halvik {

class LocalAuthenticationServiceIOS : public LocalAuthenticationService {
public:
    static constexpr const char* notSupported = "Not supported on OSX";

    bool deviceHasPinId() override { return false; }
    bool deviceHasBioId() override { return false; }
    bool deviceHasBioOrPinId() override { return false; }
    PromisePtr<AuthenticationOutcome> authenticateUsingBioId(const std::string& message) override;
    PromisePtr<AuthenticationOutcome> authenticateUsingBioOrPinId(const std::string& message) override;
};

} // namespace Halvik
