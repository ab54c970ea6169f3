#pragma once
// BTCentralManager: the central role. It scans, connects to one peripheral
// at a time through a fixed set-up (connect, find the target service, check
// the target characteristics, optionally write the reset characteristic),
// serves further connection requests from a queue, and reads and writes
// single values and whole blobs (BTCharacteristicDataProvider and
// BTCharacteristicDataConsumer). Every outcome is an event on BTEventBus,
// never an exception; log texts begin with "BT: " at debug level.
//
// Each radio request arms the watchdog of its phase and the answer first
// disarms it, so a report whose watchdog is not armed (late, duplicated,
// outside its phase) is ignored. A read or write is answered only by a
// report of its own kind for its own characteristic: any other (a value the
// peripheral pushes, a confirmation of something never written) is ignored
// and leaves the outstanding request and its watchdog as they were, so no
// report can leave a transfer waiting without a watchdog. A tick every TICK_SECONDS, on the role's
// repeating timer, fires expired watchdogs: a first connect attempt that
// times out waits for the device to advertise again and tries once more
// under the same connection id; other set-up phases fail the connection;
// an unanswered read or write is a communication failure; a disconnect
// that is never confirmed closes the record anyway.
//
// A peer cannot make a blob read grow without bound: one that would pass
// maximumBlobSize is dropped as a communication failure and the link is
// aborted.
//
// Any thread may call. Callers, radio reports and the tick each run holding
// the manager's recursive lock; events are dispatched, never waited for.
// Only one single read or write may be outstanding (one watchdog gates all
// their answers): a second one is a programming error, asserted in debug
// builds and logged otherwise.

#include "Halvik/Async/Watchdog.h"
#include "Halvik/Platform/Bluetooth/BTCharacteristicDataConsumer.h"
#include "Halvik/Platform/Bluetooth/BTCharacteristicDataProvider.h"
#include "Halvik/Platform/Bluetooth/BTCentralManagerPlatform.h"
#include "Halvik/Platform/Bluetooth/BTClock.h"
#include "Halvik/Platform/Bluetooth/BTPeripheralManager.h"
#include "Halvik/Platform/Bluetooth/BTRepeatingTimer.h"
#include "Halvik/Util/SynchronizedCollection.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Halvik {

enum class BTCentralState : int { off = 0, turningOn = 1, on = 2 };

enum class BTCentralManagerState : int {
    noConnection = 0,
    connectingAttempt1 = 1,
    rediscoveringAdvertisement = 2,
    connectingAttempt2 = 3,
    discoveringService = 4,
    discoveringCharacteristics = 5,
    writingReset = 6,
    connected = 7,
    disconnecting = 8,
    aborting = 9,
};

class BTPeripheralInfo {
public:
    BTPeripheralPtr peripheral;
    std::optional<BTUUID> service;
    std::optional<std::vector<BTUUID>> characteristics;
    std::optional<BTUUID> resetCharacteristic;
    std::optional<std::int64_t> connectionId;
};

using BTPeripheralInfoPtr = std::shared_ptr<BTPeripheralInfo>;

class BTCentralManager : public BTCentralManagerPlatformDelegate {
public:
    static constexpr double TICK_SECONDS = 0.5;

    // There is no radio to attach: throws a BaseError with "Not implemented".
    BTCentralManager();
    // Stores the radio, becomes its delegate and starts the tick.
    explicit BTCentralManager(std::shared_ptr<BTCentralManagerPlatform> radio,
                              std::int64_t maximumBlobSize = BTDefaultMaximumBlobSize, BTClock clock = btSystemClock());
    ~BTCentralManager() override;
    BTCentralManager(const BTCentralManager&) = delete;
    BTCentralManager& operator=(const BTCentralManager&) = delete;

    virtual BTCentralState state() const;
    virtual void setState(BTCentralState state);
    virtual void startScanning(const BTUUID& serviceUuid);
    virtual void stopScanning();
    // Queues the request and returns its connection id (from 1 upwards).
    virtual std::int64_t connectToPeripheral(const BTPeripheralPtr& peripheral, const BTUUID& serviceUuid,
                                             const std::vector<BTUUID>& characteristicUuids,
                                             const std::optional<BTUUID>& resetCharacteristicUuid);
    virtual void cleanupAndDisconnectRadioFromPeripheral(const BTPeripheralPtr& peripheral);
    virtual void disconnectFromPeripheral(std::int64_t connectionId);
    virtual bool readCharacteristicBlob(const BTCharacteristicPtr& characteristic, const BytesPtr& bomMarker,
                                        const BytesPtr& eomMarker);
    virtual bool cancelReadCharacteristicBlob();
    virtual bool writeCharacteristicBlob(const BTCharacteristicPtr& characteristic, const BytesPtr& value,
                                         const BytesPtr& bomMarker, const BytesPtr& eomMarker);
    virtual bool cancelWriteCharacteristicBlob();
    virtual void readCharacteristic(const BTCharacteristicPtr& characteristic);
    virtual void writeCharacteristic(const BTCharacteristicPtr& characteristic, const BytesPtr& value);

    void platformRadioStateChanged(BTCentralManagerPlatform& radio, bool active,
                                   BTPlatformActivationResult result) override;
    void platformDiscoveredPeripheral(BTCentralManagerPlatform& radio, const BTPeripheralPtr& peripheral,
                                      std::optional<double> rssi, const std::optional<std::string>& name) override;
    void platformConnectedToPeripheral(BTCentralManagerPlatform& radio, const BTPeripheralPtr& peripheral) override;
    void platformDisconnectedFromPeripheral(BTCentralManagerPlatform& radio, const BTPeripheralPtr& peripheral,
                                            const Error& error) override;
    void platformDiscoveredServices(BTCentralManagerPlatform& radio, const BTPeripheralPtr& peripheral) override;
    void platformFailedToDiscoverServices(BTCentralManagerPlatform& radio, const BTPeripheralPtr& peripheral,
                                          const Error& error) override;
    void platformDiscoveredCharacteristicsForService(BTCentralManagerPlatform& radio, const BTPeripheralPtr& peripheral,
                                                     const BTServicePtr& service) override;
    void platformFailedToDiscoverCharacteristicsForService(BTCentralManagerPlatform& radio,
                                                           const BTPeripheralPtr& peripheral,
                                                           const BTServicePtr& service, const Error& error) override;
    void platformDidReadCharacteristicValue(BTCentralManagerPlatform& radio, const BTPeripheralPtr& peripheral,
                                            const BTCharacteristicPtr& characteristic, const BytesPtr& value) override;
    void platformFailedToReadCharacteristicValue(BTCentralManagerPlatform& radio, const BTPeripheralPtr& peripheral,
                                                 const BTCharacteristicPtr& characteristic,
                                                 const Error& error) override;
    void platformDidWriteCharacteristicValue(BTCentralManagerPlatform& radio, const BTPeripheralPtr& peripheral,
                                             const BTCharacteristicPtr& characteristic) override;
    void platformFailedToWriteCharacteristicValue(BTCentralManagerPlatform& radio, const BTPeripheralPtr& peripheral,
                                                  const BTCharacteristicPtr& characteristic,
                                                  const Error& error) override;

    const std::shared_ptr<BTCentralManagerPlatform>& radio() const { return radio_; }
    BTCentralManagerState peripheralState() const;
    BTPeripheralInfoPtr connectedPeripheralInfo() const;
    std::int64_t maximumBlobSize() const { return maximumBlobSize_; }
    // The tick; tests fire it by hand.
    BTRepeatingTimer& timer() { return *timer_; }

    SynchronizedCollection<BTPeripheralInfo> queuedPeripherals;

protected:
    virtual void resetWatchdogAndConnect();
    virtual void abort();
    virtual void resetCurrentConnection();

private:
    class Relay;

    std::int64_t connectionId() const;
    void serveQueue();
    void connectionFailed(const BTPeripheralPtr& reported);
    void discoveryFailed(Watchdog& gate, const char* noPeripheralText, const char* failedText);
    bool verifyTargetCharacteristicsPresent(const BTServicePtr& service);
    bool connectedWithPeripheral(const char* notConnectedText, const char* noPeripheralText) const;
    void readOrWriteFailed(const char* verb, const BTPeripheralPtr& peripheral,
                           const BTCharacteristicPtr& characteristic, const Error& error);
    enum class Exchange { read, write };
    void armReadOrWrite(Exchange exchange, const BTCharacteristicPtr& characteristic);
    // Whether the report answers the outstanding read or write; if so, it
    // disarms the watchdog.
    bool answersReadOrWrite(Exchange exchange, const BTCharacteristicPtr& characteristic, const char* report);
    void blobReadStep(BTCentralManagerPlatform& radio, const BTCharacteristicPtr& characteristic,
                      const BytesPtr& value);
    void blobWriteStep(const BTCharacteristicPtr& characteristic);
    void tick();
    void failedToConnectFirstTime();
    void failedToConnect();

    const std::shared_ptr<BTCentralManagerPlatform> radio_;
    const std::int64_t maximumBlobSize_;
    const BTClock clock_;

    mutable std::recursive_mutex lock_;
    BTCentralState state_ = BTCentralState::off;
    BTCentralManagerState peripheralState_ = BTCentralManagerState::noConnection;
    BTPeripheralInfoPtr connectedPeripheralInfo_;
    BTCharacteristicDataConsumerPtr dataConsumer_;
    BTCharacteristicDataProviderPtr dataProvider_;
    // What the armed readOrWriteWatchdog waits for.
    Exchange outstandingExchange_ = Exchange::read;
    std::optional<BTUUID> outstandingCharacteristic_;

public:
    Watchdog initialConnectWatchdog;
    Watchdog rediscoverAdvertisementWatchdog;
    Watchdog discoverServicesWatchdog;
    Watchdog discoverCharacteristicsWatchdog;
    Watchdog readOrWriteWatchdog;
    Watchdog disconnectWatchdog;

private:
    std::int64_t nextConnectionId_ = 1;
    std::shared_ptr<Relay> relay_;
    std::unique_ptr<BTRepeatingTimer> timer_;
};

} // namespace Halvik
