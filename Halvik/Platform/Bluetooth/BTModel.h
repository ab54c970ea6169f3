#pragma once
// The Bluetooth model: remote devices, services and characteristics as the
// two roles see them, and the radio's activation results. Identifiers are
// boost UUIDs compared by value; objects are shared by reference and carry
// no lock (each role changes them on its own call paths only).

#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Halvik {

using BTUUID = boost::uuids::uuid;

class BTCharacteristic;
class BTService;
using BTCharacteristicPtr = std::shared_ptr<BTCharacteristic>;
using BTServicePtr = std::shared_ptr<BTService>;

class BTDevice {
public:
    explicit BTDevice(std::optional<BTUUID> uuid) : uuid(uuid) {}
    virtual ~BTDevice() = default;

    std::optional<BTUUID> uuid;
};

class BTCharacteristic {
public:
    explicit BTCharacteristic(BTUUID uuid) : uuid(uuid) {}

    BTUUID uuid;
};

class BTPeripheral : public BTDevice {
public:
    explicit BTPeripheral(std::optional<BTUUID> uuid) : BTDevice(uuid) {}

    static std::shared_ptr<BTPeripheral> platformSpecificInstance(BTUUID uuid);

    // Searches the first service only; the roles publish one service.
    BTCharacteristicPtr findActiveCharacteristic(std::optional<BTUUID> uuid) const;

    std::vector<BTServicePtr> services;
    std::optional<std::int64_t> rssi;
};

using BTPeripheralPtr = std::shared_ptr<BTPeripheral>;

// Equal only when both carry equal UUIDs: a peripheral without one equals
// nothing, itself included.
bool operator==(const BTPeripheral& a, const BTPeripheral& b);

class BTCentral : public BTDevice {
public:
    explicit BTCentral(std::optional<BTUUID> uuid) : BTDevice(uuid) {}

    // The longest value the central accepts; a platform reports the length
    // it agreed with that central through a subclass.
    virtual std::int64_t maximumUpdateValueLength() const { return 20; }
};

using BTCentralPtr = std::shared_ptr<BTCentral>;

class BTService {
public:
    explicit BTService(BTUUID uuid) : uuid(uuid) {}

    BTUUID uuid;
    // Weak: the peripheral holds its services, and a strong reference back
    // kept every discovered peripheral alive for good.
    std::weak_ptr<BTPeripheral> peripheral;
    std::optional<std::vector<BTCharacteristicPtr>> characteristics = std::vector<BTCharacteristicPtr>();
};

inline bool operator==(const BTService& a, const BTService& b)
{
    return a.uuid == b.uuid;
}

enum class BTPlatformActivationResult : int {
    on = 0,
    off = 1,
    appUnauthorised = 2,
    appUnauthorisedLocation = 3,
    hardwareUnavailable = 4,
    bluetoothSwitchedOff = 5,
};

// The case of a raw value; absent outside 0 to 5.
std::optional<BTPlatformActivationResult> btPlatformActivationResult(int rawValue);

class BTPlatformActivationResultHolder {
public:
    explicit BTPlatformActivationResultHolder(BTPlatformActivationResult result) : result(result) {}

    BTPlatformActivationResult result;
};

} // namespace Halvik
