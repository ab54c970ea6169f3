#pragma once
// BTPeripheralManager: the peripheral role. It has the platform's service
// advertise one named service, serves a blob to each central that reads a
// published readable characteristic (one BTCharacteristicDataProvider per
// central and characteristic, its slices as long as the central allows,
// at least 20 bytes), rebuilds what a central writes to a published
// writable one (one BTCharacteristicDataConsumer per pair) and dispatches a
// complete blob with matching checksums on BTEventBus. A write to the reset
// characteristic drops that central's transfers.
//
// Guards a peer can rely on: nothing is served while inactive or stopping,
// nor on a characteristic that was not published, and the owner is not
// asked then; an incoming blob above maximumBlobSize is dropped and
// reported as BTPeripheralCharacteristicReaderFailedEvent; transfers idle
// for TimeoutSeconds are dropped by the role's timer as well as by reset
// writes. Values handed in by the radio are copied on arrival.
//
// Any thread may call; call-backs may overlap. Each call-back that touches
// transfers runs as one step under the transfers' lock, so a pair never
// gets two providers or consumers; the owner is called synchronously on the
// call-back's thread, and events are dispatched without waiting.

#include "Halvik/Platform/Bluetooth/BTCharacteristicDataConsumer.h"
#include "Halvik/Platform/Bluetooth/BTCharacteristicDataProvider.h"
#include "Halvik/Platform/Bluetooth/BTClock.h"
#include "Halvik/Platform/Bluetooth/BTPeripheralManagerPlatform.h"
#include "Halvik/Platform/Bluetooth/BTRepeatingTimer.h"
#include "Halvik/Util/SynchronizedCollection.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Halvik {

enum class BTPeripheralManagerState : int { inactive = 0, starting = 1, advertising = 2, stopping = 3 };

// The largest blob a role takes from a peer unless its owner says otherwise.
inline constexpr std::int64_t BTDefaultMaximumBlobSize = 16 * 1024 * 1024;

class BTPeripheralManager : public BTPeripheralManagerPlatformDelegate {
public:
    static constexpr double TimeoutSeconds = 30.0;

    // There is no peripheral service on this platform: throws a BaseError
    // with "Not implemented".
    explicit BTPeripheralManager(std::shared_ptr<BTPeripheralManagerDelegate> delegate);
    // Keeps the service and becomes its delegate.
    BTPeripheralManager(std::shared_ptr<BTPeripheralManagerDelegate> delegate,
                        std::shared_ptr<BTPeripheralManagerPlatform> radio,
                        std::int64_t maximumBlobSize = BTDefaultMaximumBlobSize, BTClock clock = btSystemClock());
    ~BTPeripheralManager() override;
    BTPeripheralManager(const BTPeripheralManager&) = delete;
    BTPeripheralManager& operator=(const BTPeripheralManager&) = delete;

    void startAdvertisingService(const std::string& serviceName, const BTUUID& serviceUuid,
                                 const std::vector<BTUUID>& readableCharacteristicUuids,
                                 const std::vector<BTUUID>& writableCharacteristicUuids,
                                 const std::optional<BTUUID>& resetUuid);
    void restartAdvertising();
    void stopAdvertising();
    // Drops the central's transfers and every transfer idle for over
    // TimeoutSeconds; nothing for an absent UUID.
    void removeConsumersAndProvidersForCentral(const std::optional<BTUUID>& centralUuid);
    void handleWriteRequest(const BTUUID& centralUuid, const BTUUID& characteristicUuid, const BytesPtr& value);

    void platformRadioStateChanged(BTPeripheralManagerPlatform& radio, bool active,
                                   BTPlatformActivationResult result) override;
    BytesPtr platformReceivedReadRequest(BTPeripheralManagerPlatform& radio, const BTCentralPtr& central,
                                         const BTCharacteristicPtr& characteristic) override;
    void platformReceivedWriteRequest(BTPeripheralManagerPlatform& radio, const BTCentralPtr& central,
                                      const BTCharacteristicPtr& characteristic, const BytesPtr& value) override;

    std::shared_ptr<BTPeripheralManagerDelegate> delegate() const { return delegate_.lock(); }
    const std::shared_ptr<BTPeripheralManagerPlatform>& radio() const { return radio_; }
    BTPeripheralManagerState state() const;
    std::string serviceName() const;
    std::optional<BTUUID> serviceUuid() const;
    std::optional<std::vector<BTUUID>> readableCharacteristicUuids() const;
    std::optional<std::vector<BTUUID>> writableCharacteristicUuids() const;
    std::optional<BTUUID> resetUuid() const;
    bool advertisingHasBeenStopped() const;
    void setAdvertisingHasBeenStopped(bool value);
    std::int64_t maximumBlobSize() const { return maximumBlobSize_; }
    // Drops idle transfers every TimeoutSeconds; tests fire it by hand.
    BTRepeatingTimer& timer() { return *timer_; }

    SynchronizedCollection<BTCharacteristicDataConsumer> consumers;
    SynchronizedCollection<BTCharacteristicDataProvider> providers;

private:
    class Relay;

    void advertise();
    bool serves(const BTUUID& characteristicUuid, bool write) const;
    BTCharacteristicDataProviderPtr findOrCreateCharacteristicDataProvider(const BTUUID& centralUuid,
                                                                           const BTUUID& characteristicUuid);
    BTCharacteristicDataConsumerPtr findOrCreateCharacteristicDataConsumer(const BTUUID& centralUuid,
                                                                           const BTUUID& characteristicUuid);
    // The pair's transfer, or a new one from the owner's markers (one locked step).
    template <class Transfer, class Make>
    std::shared_ptr<Transfer> findOrMake(SynchronizedCollection<Transfer>& transfers, const BTUUID& centralUuid,
                                         const BTUUID& characteristicUuid, Make&& make);
    void removeTransfers(const std::optional<BTUUID>& centralUuid);

    const std::weak_ptr<BTPeripheralManagerDelegate> delegate_;
    const std::shared_ptr<BTPeripheralManagerPlatform> radio_;
    const std::int64_t maximumBlobSize_;
    const BTClock clock_;

    mutable std::recursive_mutex stateMutex_;
    BTPeripheralManagerState state_ = BTPeripheralManagerState::inactive;
    std::string serviceName_ = "sablewing";
    std::optional<BTUUID> serviceUuid_;
    std::optional<std::vector<BTUUID>> readableCharacteristicUuids_;
    std::optional<std::vector<BTUUID>> writableCharacteristicUuids_;
    std::optional<BTUUID> resetUuid_;
    bool advertisingHasBeenStopped_ = false;
    // What the radio was last asked to publish (the reset UUID included).
    std::optional<std::vector<BTUUID>> publishedReadable_;
    std::optional<std::vector<BTUUID>> publishedWritable_;

    // One call-back's find-or-make, feed and removal form one step.
    std::recursive_mutex transfersMutex_;
    std::shared_ptr<Relay> relay_;
    std::unique_ptr<BTRepeatingTimer> timer_;
};

// A thin front over one BTPeripheralManager made with the delegate only,
// which this platform refuses.
class PeripheralManager {
public:
    explicit PeripheralManager(std::shared_ptr<BTPeripheralManagerDelegate> delegate);

    void startAdvertisingService(const std::string& serviceName, const BTUUID& serviceUuid,
                                 const std::vector<BTUUID>& readableCharacteristicUuids,
                                 const std::vector<BTUUID>& writableCharacteristicUuids,
                                 const std::optional<BTUUID>& resetUuid);
    void stopAdvertising();

    std::shared_ptr<BTPeripheralManager> btPeripheralManager;
};

} // namespace Halvik
