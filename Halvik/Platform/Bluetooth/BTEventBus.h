#pragma once
// BTEventBus: the static dispatchers on which the Bluetooth roles publish
// their events. Central events are delivered one at a time, in dispatch
// order, on the one-thread "BTCentralManager" queue; peripheral events on
// the shared "Event Queue" of four threads, in no fixed order. Each
// dispatcher is made once on first access from any thread; an owner may
// replace one (later reads return the replacement). Any thread may call.

#include "Halvik/Async/EventDispatcher.h"
#include "Halvik/Platform/Bluetooth/BTEvents.h"

#include <memory>

namespace Halvik {

template <class E>
using BTEventDispatcher = EventDispatcher<std::shared_ptr<E>>;

#define HALVIK_BT_CENTRAL_DISPATCHERS(X)                                                                     \
    X(centralStartedScanning, CentralStartedScanning, BTCentralStartedScanning)                             \
    X(centralFailedToScan, CentralFailedToScan, BTCentralFailedToScan)                                      \
    X(centralStoppedScanning, CentralStoppedScanning, BTCentralStoppedScanning)                             \
    X(centralHeardAdvertisement, CentralHeardAdvertisement, BTCentralHeardAdvertisement)                    \
    X(centralConnectedToPeripheral, CentralConnectedToPeripheral, BTCentralConnectedToPeripheral)           \
    X(centralFailedToConnect, CentralFailedToConnect, BTCentralFailedToConnect)                             \
    X(centralFinalisedConnection, CentralFinalisedConnection, BTCentralFinalisedConnection)                 \
    X(centralDidReadCharacteristicBlob, CentralDidReadCharacteristicBlob, BTCentralDidReadCharacteristicBlob) \
    X(centralDidReadCharacteristic, CentralDidReadCharacteristic, BTCentralDidReadCharacteristic)           \
    X(centralReadCharacteristicBlobCancelled, CentralReadCharacteristicBlobCancelled,                       \
      BTCentralReadCharacteristicBlobCancelled)                                                             \
    X(centralDidWriteCharacteristicBlob, CentralDidWriteCharacteristicBlob,                                 \
      BTCentralDidWriteCharacteristicBlob)                                                                  \
    X(centralDidWriteCharacteristic, CentralDidWriteCharacteristic, BTCentralDidWriteCharacteristic)        \
    X(centralWriteCharacteristicBlobCancelled, CentralWriteCharacteristicBlobCancelled,                     \
      BTCentralWriteCharacteristicBlobCancelled)                                                            \
    X(centralReceivedBadChecksum, CentralReceivedBadChecksum, BTCentralReceivedBadChecksum)                 \
    X(centralCommunicationFailure, CentralCommunicationFailure, BTCentralCommunicationFailure)

#define HALVIK_BT_PERIPHERAL_DISPATCHERS(X)                                                                  \
    X(peripheralCharacteristicWritten, PeripheralCharacteristicWritten, BTPeripheralCharacteristicWrittenEvent) \
    X(peripheralCharacteristicFinishedReading, PeripheralCharacteristicFinishedReading,                     \
      BTPeripheralCharacteristicFinishedReadingEvent)                                                       \
    X(peripheralCharacteristicFinishedWriting, PeripheralCharacteristicFinishedWriting,                     \
      BTPeripheralCharacteristicFinishedWritingEvent)                                                       \
    X(peripheralCharacteristicReaderFailed, PeripheralCharacteristicReaderFailed,                           \
      BTPeripheralCharacteristicReaderFailedEvent)                                                          \
    X(peripheralCharacteristicWriterFailed, PeripheralCharacteristicWriterFailed,                           \
      BTPeripheralCharacteristicWriterFailedEvent)                                                          \
    X(peripheralManagerReady, PeripheralManagerReady, BTPeripheralManagerReadyEvent)

class BTEventBus {
public:
    BTEventBus() = delete;

#define HALVIK_BT_DECLARE_DISPATCHER(name, Name, Event)                                                      \
    static std::shared_ptr<BTEventDispatcher<Event>> name();                                                 \
    static void set##Name(std::shared_ptr<BTEventDispatcher<Event>> dispatcher);
    HALVIK_BT_CENTRAL_DISPATCHERS(HALVIK_BT_DECLARE_DISPATCHER)
    HALVIK_BT_PERIPHERAL_DISPATCHERS(HALVIK_BT_DECLARE_DISPATCHER)
#undef HALVIK_BT_DECLARE_DISPATCHER

private:
    static const std::shared_ptr<WorkQueue>& centralWorkQueue();
};

} // namespace Halvik
