#include "Halvik/Platform/Bluetooth/BTPeripheralManager.h"

#include "Halvik/Platform/Bluetooth/BTDelegateRelay.h"
#include "Halvik/Platform/Bluetooth/BTEventBus.h"
#include "Halvik/Util/BaseError.h"
#include "Halvik/Util/Log.h"

#include <algorithm>

namespace Halvik {

class BTPeripheralManager::Relay : public BTPeripheralManagerPlatformDelegate,
                                   public BTDelegateRelay<BTPeripheralManager> {
public:
    using BTDelegateRelay::BTDelegateRelay;

    void platformRadioStateChanged(BTPeripheralManagerPlatform& radio, bool active,
                                   BTPlatformActivationResult result) override
    {
        forward([&](BTPeripheralManager& manager) { manager.platformRadioStateChanged(radio, active, result); });
    }
    BytesPtr platformReceivedReadRequest(BTPeripheralManagerPlatform& radio, const BTCentralPtr& central,
                                         const BTCharacteristicPtr& characteristic) override
    {
        return forward(BytesPtr(), [&](BTPeripheralManager& manager) {
            return manager.platformReceivedReadRequest(radio, central, characteristic);
        });
    }
    void platformReceivedWriteRequest(BTPeripheralManagerPlatform& radio, const BTCentralPtr& central,
                                      const BTCharacteristicPtr& characteristic, const BytesPtr& value) override
    {
        forward([&](BTPeripheralManager& manager) {
            manager.platformReceivedWriteRequest(radio, central, characteristic, value);
        });
    }
};

namespace {

std::string btOptionalText(const std::optional<std::string>& text)
{
    return text ? "Optional(\"" + *text + "\")" : std::string("nil");
}

bool btContains(const std::optional<std::vector<BTUUID>>& list, const BTUUID& uuid)
{
    return list && std::find(list->begin(), list->end(), uuid) != list->end();
}

template <class Transfer>
bool btMatchesPair(const Transfer& transfer, const BTUUID& centralUuid, const BTUUID& characteristicUuid)
{
    return transfer.peripheral && transfer.peripheral->uuid == centralUuid && transfer.characteristic
           && transfer.characteristic->uuid == characteristicUuid;
}

} // namespace

BTPeripheralManager::BTPeripheralManager(std::shared_ptr<BTPeripheralManagerDelegate> delegate)
    : delegate_(std::move(delegate)), maximumBlobSize_(BTDefaultMaximumBlobSize), clock_(btSystemClock())
{
    throw BaseError(std::string("Not implemented"));
}

BTPeripheralManager::BTPeripheralManager(std::shared_ptr<BTPeripheralManagerDelegate> delegate,
                                         std::shared_ptr<BTPeripheralManagerPlatform> radio,
                                         std::int64_t maximumBlobSize, BTClock clock)
    : delegate_(std::move(delegate)), radio_(std::move(radio)), maximumBlobSize_(maximumBlobSize),
      clock_(std::move(clock)), relay_(std::make_shared<Relay>(this))
{
    if (radio_) {
        radio_->setDelegate(relay_);
    }
    timer_ = std::make_unique<BTRepeatingTimer>("BTPeripheralManager Timer", TimeoutSeconds,
                                                [this] { removeTransfers(std::nullopt); });
}

BTPeripheralManager::~BTPeripheralManager()
{
    if (timer_) {
        timer_->stop();
    }
    if (relay_) {
        relay_->detach();
        if (radio_ && radio_->delegate() == relay_) {
            radio_->setDelegate(nullptr);
        }
    }
}

void BTPeripheralManager::startAdvertisingService(const std::string& serviceName, const BTUUID& serviceUuid,
                                                  const std::vector<BTUUID>& readableCharacteristicUuids,
                                                  const std::vector<BTUUID>& writableCharacteristicUuids,
                                                  const std::optional<BTUUID>& resetUuid)
{
    std::lock_guard guard(stateMutex_);
    serviceName_ = serviceName;
    serviceUuid_ = serviceUuid;
    readableCharacteristicUuids_ = readableCharacteristicUuids;
    writableCharacteristicUuids_ = writableCharacteristicUuids;
    resetUuid_ = resetUuid;
    state_ = BTPeripheralManagerState::starting;
    advertise();
}

void BTPeripheralManager::restartAdvertising()
{
    std::lock_guard guard(stateMutex_);
    state_ = BTPeripheralManagerState::starting;
    advertise();
}

void BTPeripheralManager::advertise()
{
    if (!serviceUuid_ || !readableCharacteristicUuids_ || !writableCharacteristicUuids_) {
        return;
    }
    auto writable = *writableCharacteristicUuids_;
    if (resetUuid_) {
        writable.push_back(*resetUuid_);
    }
    publishedReadable_ = readableCharacteristicUuids_;
    publishedWritable_ = writable;
    if (radio_) {
        radio_->beginAdvertising(serviceName_, *serviceUuid_, *readableCharacteristicUuids_, writable);
    }
}

void BTPeripheralManager::stopAdvertising()
{
    std::lock_guard guard(stateMutex_);
    state_ = BTPeripheralManagerState::stopping;
    if (radio_) {
        radio_->endAdvertising();
    }
}

void BTPeripheralManager::platformRadioStateChanged(BTPeripheralManagerPlatform&, bool active,
                                                    BTPlatformActivationResult result)
{
    bool tellOwner = false;
    {
        std::lock_guard guard(stateMutex_);
        if (!active) {
            tellOwner = state_ == BTPeripheralManagerState::starting || state_ == BTPeripheralManagerState::advertising;
        }
        state_ = active ? BTPeripheralManagerState::advertising : BTPeripheralManagerState::inactive;
    }
    if (tellOwner) {
        if (auto owner = delegate()) {
            owner->peripheralManagerRadioBecameInactive(std::make_shared<BTPlatformActivationResultHolder>(result));
        }
    }
}

bool BTPeripheralManager::serves(const BTUUID& characteristicUuid, bool write) const
{
    std::lock_guard guard(stateMutex_);
    if (state_ != BTPeripheralManagerState::starting && state_ != BTPeripheralManagerState::advertising) {
        return false;
    }
    return btContains(write ? publishedWritable_ : publishedReadable_, characteristicUuid);
}

BytesPtr BTPeripheralManager::platformReceivedReadRequest(BTPeripheralManagerPlatform&, const BTCentralPtr& central,
                                                          const BTCharacteristicPtr& characteristic)
{
    if (!central || !central->uuid || !characteristic || !serves(characteristic->uuid, false)) {
        return nullptr;
    }
    const BTUUID centralUuid = *central->uuid;
    const BTUUID characteristicUuid = characteristic->uuid;
    const auto chunkSize = std::max<std::int64_t>(central->maximumUpdateValueLength(), 20);
    std::lock_guard guard(transfersMutex_);
    auto provider = findOrCreateCharacteristicDataProvider(centralUuid, characteristicUuid);
    provider->_chunkSize = chunkSize;
    auto chunk = provider->getNextBytes();
    if (provider->state == BTCharacteristicDataProviderState::complete) {
        providers.remove(provider);
    }
    return chunk;
}

void BTPeripheralManager::platformReceivedWriteRequest(BTPeripheralManagerPlatform&, const BTCentralPtr& central,
                                                       const BTCharacteristicPtr& characteristic,
                                                       const BytesPtr& value)
{
    if (!central || !central->uuid || !characteristic || !serves(characteristic->uuid, true)) {
        return;
    }
    const BTUUID centralUuid = *central->uuid;
    const BTUUID characteristicUuid = characteristic->uuid;
    const auto reset = resetUuid();
    if (reset && *reset == characteristicUuid) {
        removeConsumersAndProvidersForCentral(centralUuid);
        return;
    }
    // The radio may reuse its buffer once the call returns.
    handleWriteRequest(centralUuid, characteristicUuid, value ? value->clone() : nullptr);
}

void BTPeripheralManager::handleWriteRequest(const BTUUID& centralUuid, const BTUUID& characteristicUuid,
                                             const BytesPtr& value)
{
    std::lock_guard guard(transfersMutex_);
    auto consumer = findOrCreateCharacteristicDataConsumer(centralUuid, characteristicUuid);
    if (value && consumer->wouldGrowBeyond(*value, maximumBlobSize_)) {
        consumers.remove(consumer);
        Log::debug([&] { return "BT: Dropped an incoming blob above " + std::to_string(maximumBlobSize_) + " bytes"; });
        BTEventBus::peripheralCharacteristicReaderFailed()->dispatch(
            std::make_shared<BTPeripheralCharacteristicReaderFailedEvent>(consumer->peripheral,
                                                                          consumer->characteristic));
        return;
    }
    consumer->updateCharacteristic(value);
    if (consumer->state != BTCharacteristicDataConsumerState::complete) {
        return;
    }
    consumers.remove(consumer);
    if (consumer->actualChecksum == consumer->expectedChecksum) {
        BTEventBus::peripheralCharacteristicFinishedReading()->dispatch(
            std::make_shared<BTPeripheralCharacteristicFinishedReadingEvent>(
                consumer->peripheral, consumer->characteristic, consumer->completeBytes()));
    } else {
        Log::debug("Checksums DIDN'T MATCH " + btOptionalText(consumer->actualChecksum) + " "
                   + btOptionalText(consumer->expectedChecksum));
    }
}

BTCharacteristicDataProviderPtr BTPeripheralManager::findOrCreateCharacteristicDataProvider(
    const BTUUID& centralUuid, const BTUUID& characteristicUuid)
{
    return findOrMake(providers, centralUuid, characteristicUuid, [&](const auto& owner, auto peripheral,
                                                                      auto characteristic, auto bom, auto eom) {
        auto blob = owner ? owner->bytesToProvide(centralUuid, characteristicUuid) : nullptr;
        return std::make_shared<BTCharacteristicDataProvider>(peripheral, characteristic, bom, eom, blob, clock_);
    });
}

BTCharacteristicDataConsumerPtr BTPeripheralManager::findOrCreateCharacteristicDataConsumer(
    const BTUUID& centralUuid, const BTUUID& characteristicUuid)
{
    return findOrMake(consumers, centralUuid, characteristicUuid,
                      [&](const auto&, auto peripheral, auto characteristic, auto bom, auto eom) {
                          return std::make_shared<BTCharacteristicDataConsumer>(peripheral, characteristic, bom, eom,
                                                                                clock_);
                      });
}

template <class Transfer, class Make>
std::shared_ptr<Transfer> BTPeripheralManager::findOrMake(SynchronizedCollection<Transfer>& transfers,
                                                          const BTUUID& centralUuid, const BTUUID& characteristicUuid,
                                                          Make&& make)
{
    std::lock_guard guard(transfersMutex_);
    if (auto found = transfers.find([&](const auto& t) { return btMatchesPair(*t, centralUuid, characteristicUuid); })) {
        return found;
    }
    auto owner = delegate();
    auto bom = owner ? owner->bomMarkerForCharacteristic(characteristicUuid) : nullptr;
    auto eom = owner ? owner->eomMarkerForCharacteristic(characteristicUuid) : nullptr;
    auto made = make(owner, BTPeripheral::platformSpecificInstance(centralUuid),
                     std::make_shared<BTCharacteristic>(characteristicUuid), bom, eom);
    transfers.append(made);
    return made;
}

void BTPeripheralManager::removeConsumersAndProvidersForCentral(const std::optional<BTUUID>& centralUuid)
{
    if (centralUuid) {
        removeTransfers(centralUuid);
    }
}

void BTPeripheralManager::removeTransfers(const std::optional<BTUUID>& centralUuid)
{
    std::lock_guard guard(transfersMutex_);
    const Date now = clock_();
    auto selected = [&](const auto& transfer) {
        return (centralUuid && transfer->peripheral && transfer->peripheral->uuid == centralUuid)
               || now.timeIntervalSince1970() - transfer->lastActivity.timeIntervalSince1970() > TimeoutSeconds;
    };
    for (const auto& provider : providers.filter(selected)) {
        providers.remove(provider);
    }
    for (const auto& consumer : consumers.filter(selected)) {
        consumers.remove(consumer);
    }
}

BTPeripheralManagerState BTPeripheralManager::state() const
{
    std::lock_guard guard(stateMutex_);
    return state_;
}

std::string BTPeripheralManager::serviceName() const
{
    std::lock_guard guard(stateMutex_);
    return serviceName_;
}

std::optional<BTUUID> BTPeripheralManager::serviceUuid() const
{
    std::lock_guard guard(stateMutex_);
    return serviceUuid_;
}

std::optional<std::vector<BTUUID>> BTPeripheralManager::readableCharacteristicUuids() const
{
    std::lock_guard guard(stateMutex_);
    return readableCharacteristicUuids_;
}

std::optional<std::vector<BTUUID>> BTPeripheralManager::writableCharacteristicUuids() const
{
    std::lock_guard guard(stateMutex_);
    return writableCharacteristicUuids_;
}

std::optional<BTUUID> BTPeripheralManager::resetUuid() const
{
    std::lock_guard guard(stateMutex_);
    return resetUuid_;
}

bool BTPeripheralManager::advertisingHasBeenStopped() const
{
    std::lock_guard guard(stateMutex_);
    return advertisingHasBeenStopped_;
}

void BTPeripheralManager::setAdvertisingHasBeenStopped(bool value)
{
    std::lock_guard guard(stateMutex_);
    advertisingHasBeenStopped_ = value;
}

PeripheralManager::PeripheralManager(std::shared_ptr<BTPeripheralManagerDelegate> delegate)
    : btPeripheralManager(std::make_shared<BTPeripheralManager>(std::move(delegate)))
{
}

void PeripheralManager::startAdvertisingService(const std::string& serviceName, const BTUUID& serviceUuid,
                                                const std::vector<BTUUID>& readableCharacteristicUuids,
                                                const std::vector<BTUUID>& writableCharacteristicUuids,
                                                const std::optional<BTUUID>& resetUuid)
{
    btPeripheralManager->startAdvertisingService(serviceName, serviceUuid, readableCharacteristicUuids,
                                                 writableCharacteristicUuids, resetUuid);
}

void PeripheralManager::stopAdvertising()
{
    btPeripheralManager->stopAdvertising();
}

} // namespace Halvik
