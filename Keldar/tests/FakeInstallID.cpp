#include "Keldar/tests/FakeInstallID.h"

namespace VelmorTest {

FakeInstallID& FakeInstallID::instance()
{
    static FakeInstallID installID;
    return installID;
}

std::string FakeInstallID::getDevicePart() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return devicePart_;
}

std::string FakeInstallID::getInstallPart() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return installPart_;
}

void FakeInstallID::setDevicePart(const std::string& devicePart)
{
    std::lock_guard<std::mutex> lock(mutex_);
    devicePart_ = devicePart;
}

void FakeInstallID::setInstallPart(const std::string& installPart)
{
    std::lock_guard<std::mutex> lock(mutex_);
    installPart_ = installPart;
}

} // namespace VelmorTest

InstallID& InstallID::sharedInstance()
{
    return VelmorTest::FakeInstallID::instance();
}
