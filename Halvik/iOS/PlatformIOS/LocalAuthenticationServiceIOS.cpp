#include "Halvik/iOS/PlatformIOS/LocalAuthenticationServiceIOS.h"

namespace Halvik {

namespace {

PromisePtr<AuthenticationOutcome> refused()
{
    return Promise<AuthenticationOutcome>::makeRejected(
        std::make_exception_ptr(PromiseError(LocalAuthenticationServiceIOS::notSupported)));
}

} // namespace

PromisePtr<AuthenticationOutcome> LocalAuthenticationServiceIOS::authenticateUsingBioId(const std::string&)
{
    return refused();
}

PromisePtr<AuthenticationOutcome> LocalAuthenticationServiceIOS::authenticateUsingBioOrPinId(const std::string&)
{
    return refused();
}

} // namespace Halvik
