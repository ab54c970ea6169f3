#pragma once
// The peripheral role's view of a platform's Bluetooth peripheral service,
// and of the owner that uses the role. A service calls its delegate on a
// thread of its choice; the manager accepts overlapping calls.

#include "Halvik/Platform/Bluetooth/BTModel.h"
#include "Halvik/Util/Bytes.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Halvik {

class BTPeripheralManagerPlatformDelegate;

class BTPeripheralManagerPlatform {
public:
    virtual ~BTPeripheralManagerPlatform() = default;

    // Where the service sends its reports.
    virtual std::shared_ptr<BTPeripheralManagerPlatformDelegate> delegate() const = 0;
    virtual void setDelegate(std::shared_ptr<BTPeripheralManagerPlatformDelegate> delegate) = 0;
    // Publishes one service with these characteristics and advertises it;
    // the outcome comes back as platformRadioStateChanged.
    virtual void beginAdvertising(const std::string& serviceName, const BTUUID& serviceUuid,
                                  const std::vector<BTUUID>& readableCharacteristicUuids,
                                  const std::vector<BTUUID>& writableCharacteristicUuids)
        = 0;
    // Stops; reported as the radio going inactive.
    virtual void endAdvertising() = 0;
};

class BTPeripheralManagerPlatformDelegate {
public:
    virtual ~BTPeripheralManagerPlatformDelegate() = default;

    virtual void platformRadioStateChanged(BTPeripheralManagerPlatform& radio, bool active,
                                           BTPlatformActivationResult result)
        = 0;
    // The value to answer the central's read with; null: nothing to answer.
    virtual BytesPtr platformReceivedReadRequest(BTPeripheralManagerPlatform& radio, const BTCentralPtr& central,
                                                 const BTCharacteristicPtr& characteristic)
        = 0;
    virtual void platformReceivedWriteRequest(BTPeripheralManagerPlatform& radio, const BTCentralPtr& central,
                                              const BTCharacteristicPtr& characteristic, const BytesPtr& value)
        = 0;
};

// The owner of a peripheral role. Called synchronously on the service's
// call-back threads.
class BTPeripheralManagerDelegate {
public:
    virtual ~BTPeripheralManagerDelegate() = default;

    virtual void peripheralManagerRadioBecameInactive(const std::shared_ptr<BTPlatformActivationResultHolder>& result)
        = 0;
    // The blob for one outgoing transfer; asked once per blob.
    virtual BytesPtr bytesToProvide(const std::optional<BTUUID>& centralUuid, const BTUUID& characteristicUuid) = 0;
    virtual BytesPtr bomMarkerForCharacteristic(const BTUUID& characteristicUuid) = 0;
    virtual BytesPtr eomMarkerForCharacteristic(const BTUUID& characteristicUuid) = 0;
};

} // namespace Halvik
