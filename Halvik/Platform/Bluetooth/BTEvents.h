#pragma once
// The events the two Bluetooth roles raise on BTEventBus. Each is shared by
// every subscriber (events travel as shared pointers, and subscribers of
// peripheral events may run at once), so nothing changes an event once it
// is dispatched; fields stay settable for the raiser.

#include "Halvik/Platform/Bluetooth/BTModel.h"
#include "Halvik/Util/Bytes.h"

#include <optional>
#include <string>

namespace Halvik {

class BTCentralManager;
class BTPeripheralManager;

class BTEvent {
public:
    virtual ~BTEvent() = default;
};

class BTCentralPeripheralEvent : public BTEvent {
public:
    BTCentralPeripheralEvent(BTPeripheralPtr peripheral, std::optional<std::int64_t> connectionId)
        : connectionId(connectionId), peripheral(std::move(peripheral))
    {
    }

    bool isForConnectionId(std::optional<std::int64_t> id) const { return id && connectionId && *id == *connectionId; }

    std::optional<std::int64_t> connectionId;
    BTPeripheralPtr peripheral;
};

class BTPeripheralEvent : public BTEvent {
public:
    explicit BTPeripheralEvent(BTPeripheralPtr peripheral) : peripheral(std::move(peripheral)) {}

    BTPeripheralPtr peripheral;
};

class BTCentralStartedScanning : public BTEvent {};

class BTCentralFailedToScan : public BTEvent {
public:
    explicit BTCentralFailedToScan(BTPlatformActivationResult result) : result(result) {}
    BTPlatformActivationResult result;
};

class BTCentralStoppedScanning : public BTEvent {};

class BTCentralHeardAdvertisement : public BTEvent {
public:
    BTCentralHeardAdvertisement(BTPeripheralPtr peripheral, std::optional<double> rssi,
                                std::optional<std::string> serviceName)
        : peripheral(std::move(peripheral)), rssi(rssi), serviceName(std::move(serviceName))
    {
    }
    BTPeripheralPtr peripheral;
    std::optional<double> rssi;
    std::optional<std::string> serviceName;
};

// Central events that add nothing to peripheral and connection id.
#define HALVIK_BT_CENTRAL_EVENT(Name)                                                                        \
    class Name : public BTCentralPeripheralEvent {                                                           \
    public:                                                                                                  \
        Name(BTPeripheralPtr peripheral, std::optional<std::int64_t> connectionId)                           \
            : BTCentralPeripheralEvent(std::move(peripheral), connectionId)                                  \
        {                                                                                                    \
        }                                                                                                    \
    };

// Central events that add the characteristic.
#define HALVIK_BT_CENTRAL_CHARACTERISTIC_EVENT(Name)                                                         \
    class Name : public BTCentralPeripheralEvent {                                                           \
    public:                                                                                                  \
        Name(BTPeripheralPtr peripheral, std::optional<std::int64_t> connectionId,                           \
             BTCharacteristicPtr characteristic)                                                             \
            : BTCentralPeripheralEvent(std::move(peripheral), connectionId),                                 \
              characteristic(std::move(characteristic))                                                     \
        {                                                                                                    \
        }                                                                                                    \
        BTCharacteristicPtr characteristic;                                                                  \
    };

// Central events that add the characteristic and a value.
#define HALVIK_BT_CENTRAL_VALUE_EVENT(Name)                                                                  \
    class Name : public BTCentralPeripheralEvent {                                                           \
    public:                                                                                                  \
        Name(BTPeripheralPtr peripheral, std::optional<std::int64_t> connectionId,                           \
             BTCharacteristicPtr characteristic, BytesPtr value)                                             \
            : BTCentralPeripheralEvent(std::move(peripheral), connectionId),                                 \
              characteristic(std::move(characteristic)), value(std::move(value))                            \
        {                                                                                                    \
        }                                                                                                    \
        BTCharacteristicPtr characteristic;                                                                  \
        BytesPtr value;                                                                                      \
    };

HALVIK_BT_CENTRAL_EVENT(BTCentralConnectedToPeripheral)
HALVIK_BT_CENTRAL_EVENT(BTCentralFailedToConnect)
HALVIK_BT_CENTRAL_EVENT(BTCentralFinalisedConnection)
HALVIK_BT_CENTRAL_EVENT(BTCentralCommunicationFailure)
HALVIK_BT_CENTRAL_VALUE_EVENT(BTCentralDidReadCharacteristicBlob)
HALVIK_BT_CENTRAL_VALUE_EVENT(BTCentralDidReadCharacteristic)
HALVIK_BT_CENTRAL_CHARACTERISTIC_EVENT(BTCentralReadCharacteristicBlobCancelled)
HALVIK_BT_CENTRAL_CHARACTERISTIC_EVENT(BTCentralDidWriteCharacteristicBlob)
HALVIK_BT_CENTRAL_CHARACTERISTIC_EVENT(BTCentralDidWriteCharacteristic)
HALVIK_BT_CENTRAL_CHARACTERISTIC_EVENT(BTCentralWriteCharacteristicBlobCancelled)
HALVIK_BT_CENTRAL_CHARACTERISTIC_EVENT(BTCentralReceivedBadChecksum)

#undef HALVIK_BT_CENTRAL_EVENT
#undef HALVIK_BT_CENTRAL_CHARACTERISTIC_EVENT
#undef HALVIK_BT_CENTRAL_VALUE_EVENT

class BTPeripheralCharacteristicFinishedReadingEvent : public BTPeripheralEvent {
public:
    BTPeripheralCharacteristicFinishedReadingEvent(BTPeripheralPtr peripheral, BTCharacteristicPtr characteristic,
                                                   BytesPtr bytes)
        : BTPeripheralEvent(std::move(peripheral)), characteristic(std::move(characteristic)),
          bytes(std::move(bytes))
    {
    }
    BTCharacteristicPtr characteristic;
    BytesPtr bytes;
    std::optional<std::string> expectedChecksum = std::string();
    std::optional<std::string> actualChecksum = std::string();
};

class BTPeripheralCharacteristicWrittenEvent : public BTPeripheralEvent {
public:
    BTPeripheralCharacteristicWrittenEvent(BTPeripheralPtr peripheral, const BTCharacteristicPtr& characteristic)
        : BTPeripheralEvent(std::move(peripheral))
    {
        if (characteristic) {
            characteristicUuid = characteristic->uuid;
        }
    }
    std::optional<BTUUID> characteristicUuid;
};

class BTPeripheralCharacteristicWriterFailedEvent : public BTPeripheralEvent {
public:
    BTPeripheralCharacteristicWriterFailedEvent(BTPeripheralPtr peripheral, BTCharacteristicPtr characteristic)
        : BTPeripheralEvent(std::move(peripheral)), characteristic(std::move(characteristic))
    {
    }
    BTCharacteristicPtr characteristic;
};

class BTPeripheralCharacteristicReaderFailedEvent : public BTPeripheralEvent {
public:
    BTPeripheralCharacteristicReaderFailedEvent(BTPeripheralPtr peripheral, BTCharacteristicPtr characteristic)
        : BTPeripheralEvent(std::move(peripheral)), characteristic(std::move(characteristic))
    {
    }
    BTCharacteristicPtr characteristic;
};

class BTPeripheralCharacteristicFinishedWritingEvent : public BTEvent {
public:
    BTPeripheralCharacteristicFinishedWritingEvent(std::optional<BTUUID> peripheralUuid,
                                                   std::optional<BTUUID> characteristicUuid, BytesPtr bytes)
        : peripheralUuid(peripheralUuid), characteristicUuid(characteristicUuid), bytes(std::move(bytes))
    {
    }
    std::optional<BTUUID> peripheralUuid;
    std::optional<BTUUID> characteristicUuid;
    BytesPtr bytes;
};

class BTPeripheralManagerReadyEvent : public BTEvent {
public:
    explicit BTPeripheralManagerReadyEvent(std::shared_ptr<BTPeripheralManager> peripheralManager)
        : peripheralManager(std::move(peripheralManager))
    {
    }
    std::shared_ptr<BTPeripheralManager> peripheralManager;
};

class BTCentralManagerReadyEvent : public BTEvent {
public:
    explicit BTCentralManagerReadyEvent(std::shared_ptr<BTCentralManager> centralManager)
        : centralManager(std::move(centralManager))
    {
    }
    std::shared_ptr<BTCentralManager> centralManager;
};

} // namespace Halvik
