#pragma once
// A DeviceInfo for tests that stands in for the platform's object while it
// lives (DeviceInfo::sharedInstance answers it), with a settable system
// name and free disk size, and fixed, harmless answers to everything else.
// One at a time.

#include "Keldar/Data/DeviceInfo.h"

#include <atomic>
#include <string>
#include <utility>

namespace VelmorTest {

class FakeDeviceInfo : public DeviceInfo {
public:
    // The edition is an argument, not an override: the object is published
    // as it is made, and a derived class would still be setting itself up
    // while another thread may already be asking it.
    explicit FakeDeviceInfo(std::string systemName = "Debian GNU/Linux",
                            ServerModel::Product product = ServerModel::Product_VELMORDOCS)
        : systemName_(std::move(systemName)), product_(product)
    {
        DeviceInfo::replaceSharedInstance(this);
    }
    ~FakeDeviceInfo() override { DeviceInfo::replaceSharedInstance(nullptr); }

    std::string getName() const override { return "test-host"; }
    std::uint64_t getTotalDiskSize() const override { return 0; }
    std::uint64_t getFreeDiskSize() const override { return freeDiskSize.load(); }
    std::uint64_t getAppUsedDiskSize() const override { return 0; }
    std::string getSystemName() const override { return systemName_; }
    std::string getSystemVersion() const override { return "12"; }
    std::string getApplicationVersion() const override { return "0.0.0"; }
    std::string getProtocolVersion() const override { return "4.0.0"; }
    std::string getApplicationBundleId() const override { return "unknown"; }
    std::string getModel() const override { return "test"; }
    std::string getBundleName() const override { return "unknown"; }
    bool isConfiguredForEmail() const override { return false; }
    bool isMapsCapable() const override { return false; }
    bool isPhone() const override { return false; }
    bool isTablet() const override { return false; }
    bool isDevBuild() const override { return false; }
    ServerModel::Product getProduct() const override { return product_; }
    std::string getProductName() const override { return "VelmorDocs"; }
    bool isDesktop() const override { return true; }

    // What getFreeDiskSize answers; any thread may change it.
    std::atomic<std::uint64_t> freeDiskSize{0};

private:
    const std::string systemName_;
    const ServerModel::Product product_;
};

} // namespace VelmorTest
