#pragma once
// A security policy that answers the device-encryption question as told; no
// value stands for a policy that does not set it.

#include "Keldar/ServerModelImpl/SecurityPolicy.h"

#include <optional>

namespace VelmorTest {

class FakeSecurityPolicy : public SecurityPolicy {
public:
    explicit FakeSecurityPolicy(std::optional<bool> allowDeviceEncryption) : allow_(allowDeviceEncryption) {}
    bool getAllowDeviceEncryption() const override { return allow_.value_or(false); }

private:
    std::optional<bool> allow_;
};

} // namespace VelmorTest
