#pragma once
// The test executables' install identity: fixed parts that a test may
// replace. It is the process's InstallID::sharedInstance.

#include "Keldar/InstallID.h"

#include <mutex>

namespace VelmorTest {

class FakeInstallID : public InstallID {
public:
    static FakeInstallID& instance();

    std::string getDevicePart() const override;
    std::string getInstallPart() const override;

    void setDevicePart(const std::string& devicePart);
    void setInstallPart(const std::string& installPart);

private:
    mutable std::mutex mutex_;
    std::string devicePart_ = "TESTDEVICE";
    std::string installPart_ = "3f2a0c1e-7b64-4d59-9a8e-5c1d2b3e4f60";
};

} // namespace VelmorTest
