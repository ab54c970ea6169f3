#pragma once
// A security policy that answers the device-encryption question as told (no
// value stands for a policy that does not set it) and the credential flags
// as its public members say (set them before sharing the policy).

#include "Keldar/ServerModelImpl/SecurityPolicy.h"

#include <optional>

namespace VelmorTest {

class FakeSecurityPolicy : public SecurityPolicy {
public:
    explicit FakeSecurityPolicy(std::optional<bool> allowDeviceEncryption = {}) : allow_(allowDeviceEncryption) {}
    bool getAllowDeviceEncryption() const override { return allow_.value_or(false); }
    bool isAllowCachedCredentials() const override { return allowCachedCredentials; }
    bool isAllowOfflineLogin() const override { return allowOfflineLogin; }
    bool getAllowRememberUsername() const override { return allowRememberUsername; }
    bool isAllowAutomaticLogin() const override { return allowAutomaticLogin; }

    bool allowCachedCredentials = false;
    bool allowOfflineLogin = false;
    bool allowRememberUsername = false;
    bool allowAutomaticLogin = false;

private:
    std::optional<bool> allow_;
};

} // namespace VelmorTest
