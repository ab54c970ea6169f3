#include "Halvik/Platform/Bluetooth/BTModel.h"

#include "Halvik/Util/Log.h"

namespace Halvik {

std::shared_ptr<BTPeripheral> BTPeripheral::platformSpecificInstance(BTUUID uuid)
{
    return std::make_shared<BTPeripheral>(uuid);
}

BTCharacteristicPtr BTPeripheral::findActiveCharacteristic(std::optional<BTUUID> uuid) const
{
    if (services.empty()) {
        Log::debug("Services count 0!");
        return nullptr;
    }
    const auto& service = services.front();
    if (!service || !service->characteristics || !uuid) {
        return nullptr;
    }
    for (const auto& characteristic : *service->characteristics) {
        if (characteristic && characteristic->uuid == *uuid) {
            return characteristic;
        }
    }
    return nullptr;
}

bool operator==(const BTPeripheral& a, const BTPeripheral& b)
{
    return a.uuid && b.uuid && *a.uuid == *b.uuid;
}

std::optional<BTPlatformActivationResult> btPlatformActivationResult(int rawValue)
{
    if (rawValue < 0 || rawValue > 5) {
        return std::nullopt;
    }
    return static_cast<BTPlatformActivationResult>(rawValue);
}

} // namespace Halvik
