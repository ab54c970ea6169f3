#pragma once
// Preferences handed to the making of the platform service registry.

#include <atomic>

namespace Halvik {

class PlatformPreferences {
public:
    bool NoBluetoothService() const { return noBluetoothService_.load(); }
    void setNoBluetoothService(bool value) { noBluetoothService_.store(value); }

private:
    std::atomic<bool> noBluetoothService_{false};
};

} // namespace Halvik
