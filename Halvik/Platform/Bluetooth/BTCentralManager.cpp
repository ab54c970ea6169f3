/*
 * Takes one peripheral at a time through connecting, service discovery, characteristic discovery
 * and an optional reset write, after which single values and blobs can be read and written. Calls
 * to the radio that expect an answer arm a watchdog first, and disarm() then serves as a gate: the
 * radio's report or the timer's tick handles the outcome, whichever gets there first, and the
 * other is dropped. Further connection requests wait in a queue until the state is back at
 * noConnection. Radio reports arrive through a relay, and results leave as events on BTEventBus.
 * The methods take lock_ again in nested calls, so it has to be a recursive lock.
 */
#include "Halvik/Platform/Bluetooth/BTCentralManager.h"

#include "Halvik/Platform/Bluetooth/BTDelegateRelay.h"
#include "Halvik/Platform/Bluetooth/BTEventBus.h"
#include "Halvik/Platform/Platform.h"
#include "Halvik/Util/BaseError.h"
#include "Halvik/Util/Log.h"
#include "Halvik/Util/UUIDExtensions.h"

#include <cassert>

namespace Halvik {

// The radio holds this object and not the manager, so the link can be cut with detach() when the
// manager goes while the radio lives on. The overrides only pass their report to the manager's
// method of the same name; decisions are made there, under its lock.
class BTCentralManager::Relay : public BTCentralManagerPlatformDelegate, public BTDelegateRelay<BTCentralManager> {
public:
    using BTDelegateRelay::BTDelegateRelay;

    void platformRadioStateChanged(BTCentralManagerPlatform& radio, bool active,
                                   BTPlatformActivationResult result) override
    {
        // The lambda captures the arguments by reference, so forward() has to run it before this
        // override returns. The same holds for the overrides below.
        forward([&](BTCentralManager& m) { m.platformRadioStateChanged(radio, active, result); });
    }
    void platformDiscoveredPeripheral(BTCentralManagerPlatform& radio, const BTPeripheralPtr& peripheral,
                                      std::optional<double> rssi, const std::optional<std::string>& name) override
    {
        forward([&](BTCentralManager& m) { m.platformDiscoveredPeripheral(radio, peripheral, rssi, name); });
    }
    void platformConnectedToPeripheral(BTCentralManagerPlatform& radio, const BTPeripheralPtr& peripheral) override
    {
        forward([&](BTCentralManager& m) { m.platformConnectedToPeripheral(radio, peripheral); });
    }
    void platformDisconnectedFromPeripheral(BTCentralManagerPlatform& radio, const BTPeripheralPtr& peripheral,
                                            const Error& error) override
    {
        forward([&](BTCentralManager& m) { m.platformDisconnectedFromPeripheral(radio, peripheral, error); });
    }
    void platformDiscoveredServices(BTCentralManagerPlatform& radio, const BTPeripheralPtr& peripheral) override
    {
        forward([&](BTCentralManager& m) { m.platformDiscoveredServices(radio, peripheral); });
    }
    void platformFailedToDiscoverServices(BTCentralManagerPlatform& radio, const BTPeripheralPtr& peripheral,
                                          const Error& error) override
    {
        forward([&](BTCentralManager& m) { m.platformFailedToDiscoverServices(radio, peripheral, error); });
    }
    void platformDiscoveredCharacteristicsForService(BTCentralManagerPlatform& radio, const BTPeripheralPtr& peripheral,
                                                     const BTServicePtr& service) override
    {
        forward([&](BTCentralManager& m) { m.platformDiscoveredCharacteristicsForService(radio, peripheral, service); });
    }
    void platformFailedToDiscoverCharacteristicsForService(BTCentralManagerPlatform& radio,
                                                           const BTPeripheralPtr& peripheral,
                                                           const BTServicePtr& service, const Error& error) override
    {
        forward([&](BTCentralManager& m) {
            m.platformFailedToDiscoverCharacteristicsForService(radio, peripheral, service, error);
        });
    }
    void platformDidReadCharacteristicValue(BTCentralManagerPlatform& radio, const BTPeripheralPtr& peripheral,
                                            const BTCharacteristicPtr& characteristic, const BytesPtr& value) override
    {
        forward([&](BTCentralManager& m) { m.platformDidReadCharacteristicValue(radio, peripheral, characteristic, value); });
    }
    void platformFailedToReadCharacteristicValue(BTCentralManagerPlatform& radio, const BTPeripheralPtr& peripheral,
                                                 const BTCharacteristicPtr& characteristic, const Error& error) override
    {
        forward([&](BTCentralManager& m) {
            m.platformFailedToReadCharacteristicValue(radio, peripheral, characteristic, error);
        });
    }
    void platformDidWriteCharacteristicValue(BTCentralManagerPlatform& radio, const BTPeripheralPtr& peripheral,
                                             const BTCharacteristicPtr& characteristic) override
    {
        forward([&](BTCentralManager& m) { m.platformDidWriteCharacteristicValue(radio, peripheral, characteristic); });
    }
    void platformFailedToWriteCharacteristicValue(BTCentralManagerPlatform& radio, const BTPeripheralPtr& peripheral,
                                                  const BTCharacteristicPtr& characteristic,
                                                  const Error& error) override
    {
        forward([&](BTCentralManager& m) {
            m.platformFailedToWriteCharacteristicValue(radio, peripheral, characteristic, error);
        });
    }
};

namespace {

// Lets a BTClock drive a Watchdog by turning its seconds since 1970 into a time point of the
// watchdog's clock type. Such a time point means something only next to others from the same
// source, so one watchdog must not mix clocks. The clock is captured by value because the returned
// function outlives this call.
Watchdog::Now btWatchdogClock(const BTClock& clock)
{
    return [clock] {
        const std::chrono::duration<double> since(clock().timeIntervalSince1970());
        return Watchdog::Clock::time_point(std::chrono::duration_cast<Watchdog::Clock::duration>(since));
    };
}

// E is deduced from the dispatcher, so a caller gives only the dispatcher and the event's
// constructor arguments. The callers hold lock_, so a handler that runs within dispatch() sees the
// state as set up to that point; that is why state changes and the reading of the connection ID
// are ordered with care around these calls.
template <class E, class... Args>
void btRaise(const std::shared_ptr<BTEventDispatcher<E>>& dispatcher, Args&&... args)
{
    dispatcher->dispatch(std::make_shared<E>(std::forward<Args>(args)...));
}

std::string btErrorText(const BTCentralManagerPlatformDelegate::Error& error)
{
    return error ? *error : std::string("nil");
}

// The radio may reuse the buffer it reports once the call returns.
BytesPtr btCopy(const BytesPtr& value)
{
    // A null value becomes an empty buffer, which lets blobReadStep dereference the value without
    // a check.
    return value ? value->clone() : Platform::Factory().bytesFactory()->emptyBytes(0);
}

} // namespace

// Never yields an object: it throws once the members are initialised, and the destructor does not
// run because construction did not complete.
BTCentralManager::BTCentralManager()
    : maximumBlobSize_(BTDefaultMaximumBlobSize), clock_(btSystemClock()), initialConnectWatchdog(8.0),
      rediscoverAdvertisementWatchdog(1.0), discoverServicesWatchdog(10.0), discoverCharacteristicsWatchdog(5.0),
      readOrWriteWatchdog(5.0), disconnectWatchdog(5.0)
{
    throw BaseError(std::string("Not implemented"));
}

// The given clock drives the six watchdogs and is handed to the blob transfers as well. The
// watchdogs copy from clock_, and members are initialised in the order the class declares them, so
// clock_ has to stay declared ahead of them.
BTCentralManager::BTCentralManager(std::shared_ptr<BTCentralManagerPlatform> radio, std::int64_t maximumBlobSize,
                                   BTClock clock)
    : radio_(std::move(radio)), maximumBlobSize_(maximumBlobSize), clock_(std::move(clock)),
      initialConnectWatchdog(8.0, btWatchdogClock(clock_)), rediscoverAdvertisementWatchdog(1.0, btWatchdogClock(clock_)),
      discoverServicesWatchdog(10.0, btWatchdogClock(clock_)),
      discoverCharacteristicsWatchdog(5.0, btWatchdogClock(clock_)), readOrWriteWatchdog(5.0, btWatchdogClock(clock_)),
      disconnectWatchdog(5.0, btWatchdogClock(clock_)), relay_(std::make_shared<Relay>(this))
{
    if (radio_) {
        radio_->setDelegate(relay_);
    }
    // The callback uses the whole object through this, so the timer is created only when the other
    // members are in place.
    timer_ = std::make_unique<BTRepeatingTimer>("BTCentralManager Tick", TICK_SECONDS, [this] { tick(); });
}

// Stops the two sources that call into this object, the timer first and then the relay, before the
// members they use are destroyed.
BTCentralManager::~BTCentralManager()
{
    if (timer_) {
        timer_->stop();
    }
    if (relay_) {
        relay_->detach();
        // Another delegate may have been set on the radio in the meantime; that one must stay, so
        // only this object's own relay is removed.
        if (radio_ && radio_->delegate() == relay_) {
            radio_->setDelegate(nullptr);
        }
    }
}

BTCentralState BTCentralManager::state() const
{
    std::lock_guard guard(lock_);
    return state_;
}

void BTCentralManager::setState(BTCentralState state)
{
    std::lock_guard guard(lock_);
    state_ = state;
}

BTCentralManagerState BTCentralManager::peripheralState() const
{
    std::lock_guard guard(lock_);
    return peripheralState_;
}

// The record is shared with the manager. When a peripheral is found again the manager puts a new
// record in its place, so a pointer kept from earlier may be to the older one.
BTPeripheralInfoPtr BTCentralManager::connectedPeripheralInfo() const
{
    std::lock_guard guard(lock_);
    return connectedPeripheralInfo_;
}

// Gives 0 when there is no record or the record has no ID. It takes no lock; the methods here call
// it with lock_ held.
std::int64_t BTCentralManager::connectionId() const
{
    return connectedPeripheralInfo_ && connectedPeripheralInfo_->connectionId ? *connectedPeripheralInfo_->connectionId
                                                                               : 0;
}

void BTCentralManager::startScanning(const BTUUID& serviceUuid)
{
    std::lock_guard guard(lock_);
    Log::debug("BT: BTCentralManager started scanning");
    // Set before the radio is asked, because platformRadioStateChanged tells a start or a failed
    // start from other changes by this state, and the report may come during the call.
    state_ = BTCentralState::turningOn;
    radio_->startScan(serviceUuid);
}

void BTCentralManager::stopScanning()
{
    std::lock_guard guard(lock_);
    // state_ is left alone here; it turns off, with the stopped event, when the radio reports that
    // it is no longer active.
    radio_->stopScan();
}

// Events mark changes, not reports. Active while turningOn raises the started event, and a second
// active report while on raises nothing. Inactive means a failed scan when it comes while
// turningOn and a stopped scan when it comes while on; from any other state it only sets off.
void BTCentralManager::platformRadioStateChanged(BTCentralManagerPlatform&, bool active,
                                                 BTPlatformActivationResult result)
{
    std::lock_guard guard(lock_);
    if (active) {
        if (state_ == BTCentralState::turningOn) {
            btRaise(BTEventBus::centralStartedScanning());
        }
        state_ = BTCentralState::on;
        return;
    }
    if (state_ == BTCentralState::turningOn) {
        btRaise(BTEventBus::centralFailedToScan(), result);
    } else if (state_ == BTCentralState::on) {
        btRaise(BTEventBus::centralStoppedScanning());
    }
    state_ = BTCentralState::off;
}

// The event goes out for each advertisement, whatever the state. The rest is the second half of
// the retry begun in failedToConnectFirstTime: it goes on only if the advertisement has the UUID
// of the current peripheral and arrives while rediscovery is still waiting.
void BTCentralManager::platformDiscoveredPeripheral(BTCentralManagerPlatform&, const BTPeripheralPtr& peripheral,
                                                    std::optional<double> rssi, const std::optional<std::string>& name)
{
    std::lock_guard guard(lock_);
    btRaise(BTEventBus::centralHeardAdvertisement(), peripheral, rssi, name);
    const auto& record = connectedPeripheralInfo_;
    // The disarm has to stay last in this condition. It uses up the watchdog, so if it ran
    // earlier, an advertisement from some other device would end the wait for the right one.
    if (!record || !record->peripheral || !record->peripheral->uuid || !peripheral || !peripheral->uuid
        || *record->peripheral->uuid != *peripheral->uuid
        || peripheralState_ != BTCentralManagerState::rediscoveringAdvertisement
        || !rediscoverAdvertisementWatchdog.disarm()) {
        return;
    }
    // A new record takes the place of the old one, which connectedPeripheralInfo() may have handed
    // out. The copy carries the connection ID along, so the ID the caller got from
    // connectToPeripheral stays valid for attempt 2.
    auto renewed = std::make_shared<BTPeripheralInfo>(*record);
    renewed->peripheral = peripheral;
    connectedPeripheralInfo_ = renewed;
    peripheralState_ = BTCentralManagerState::connectingAttempt2;
    resetWatchdogAndConnect();
}

// Queues the request and returns its ID, whether the attempt starts now or has to wait for an
// earlier connection to end. The ID says nothing about success; the outcome comes as an event that
// carries it.
std::int64_t BTCentralManager::connectToPeripheral(const BTPeripheralPtr& peripheral, const BTUUID& serviceUuid,
                                                   const std::vector<BTUUID>& characteristicUuids,
                                                   const std::optional<BTUUID>& resetCharacteristicUuid)
{
    std::lock_guard guard(lock_);
    if (queuedPeripherals.count() > 0) {
        Log::debug("BT: BTCentralManager connect queue is being used!!");
    }
    auto info = std::make_shared<BTPeripheralInfo>();
    info->peripheral = peripheral;
    info->service = serviceUuid;
    info->characteristics = characteristicUuids;
    info->resetCharacteristic = resetCharacteristicUuid;
    const std::int64_t id = nextConnectionId_++;
    info->connectionId = id;
    queuedPeripherals.append(info);
    serveQueue();
    return id;
}

// Starts the next request if there is no connection, and does nothing if one is in progress or the
// queue is empty. It is called after a new request and after a reset, so with A connected and B
// waiting, B starts as soon as A's connection has been reset.
void BTCentralManager::serveQueue()
{
    std::lock_guard guard(lock_);
    if (peripheralState_ != BTCentralManagerState::noConnection) {
        return;
    }
    auto next = queuedPeripherals.popFirst();
    if (!next) {
        return;
    }
    connectedPeripheralInfo_ = next;
    peripheralState_ = BTCentralManagerState::connectingAttempt1;
    resetWatchdogAndConnect();
}

void BTCentralManager::resetWatchdogAndConnect()
{
    std::lock_guard guard(lock_);
    if (!connectedPeripheralInfo_ || !connectedPeripheralInfo_->peripheral) {
        Log::debug("BT: Peripheral unexpectedly nil in resetWatchdogAndConnect");
        return;
    }
    // Armed before the call, because a report that arrives while connect() is still running must
    // find the gate open.
    initialConnectWatchdog.arm();
    radio_->connect(connectedPeripheralInfo_->peripheral);
}

void BTCentralManager::platformConnectedToPeripheral(BTCentralManagerPlatform& radio,
                                                     const BTPeripheralPtr& peripheral)
{
    std::lock_guard guard(lock_);
    // Fails for a report that was not asked for, and for one that comes after tick() has already
    // handled the expiry; acting on it then would start discovery on a connection already given
    // up.
    if (!initialConnectWatchdog.disarm()) {
        return;
    }
    if (peripheralState_ == BTCentralManagerState::connectingAttempt1) {
        Log::debug("BT: Connected on connection attempt 1");
    } else if (peripheralState_ == BTCentralManagerState::connectingAttempt2) {
        Log::debug("BT: Connected on connection attempt 2");
    }
    // State and watchdog are set before the radio is asked, so that a report made during the call
    // is taken as the answer to this step.
    peripheralState_ = BTCentralManagerState::discoveringService;
    discoverServicesWatchdog.arm();
    radio.discoverServices(peripheral);
}

void BTCentralManager::platformDiscoveredServices(BTCentralManagerPlatform& radio, const BTPeripheralPtr& peripheral)
{
    std::lock_guard guard(lock_);
    if (!discoverServicesWatchdog.disarm()) {
        return;
    }
    // Held by value, so the record outlives a reset of the member further down.
    const auto record = connectedPeripheralInfo_;
    if (!record || !record->peripheral) {
        Log::debug("BT: Peripheral unexpectedly nil in platformDiscoveredServices");
        return;
    }
    if (!record->service) {
        Log::debug("BT: Target service unexpectedly nil in platformDiscoveredServices");
        return;
    }
    // Read before replacing: the two may be one object.
    const auto reported = peripheral ? peripheral->services : std::vector<BTServicePtr>();
    std::vector<BTServicePtr> matching;
    for (const auto& service : reported) {
        if (service && service->uuid == *record->service) {
            matching.push_back(service);
        }
    }
    // Keeps only the services with the target UUID on the record's peripheral; whatever else the
    // device offers is dropped here.
    record->peripheral->services = matching;
    if (!matching.empty()) {
        // Several matches are logged but accepted, and the last one is used: with two services of
        // the same UUID, matching.back() is the second.
        if (matching.size() > 1) {
            Log::debug("BT: It looks like the merchant device is transmitting MULTIPLE ("
                       + std::to_string(matching.size()) + ") services with the same UUID!");
        }
        peripheralState_ = BTCentralManagerState::discoveringCharacteristics;
        discoverCharacteristicsWatchdog.arm();
        radio.discoverCharacteristics(record->peripheral, matching.back());
        return;
    }
    Log::debug("BT: Failed to match exactly any target service in platformDiscoveredServices (found "
               + std::to_string(matching.size()));
    failedToConnect();
}

void BTCentralManager::platformFailedToDiscoverServices(BTCentralManagerPlatform&, const BTPeripheralPtr&,
                                                        const Error&)
{
    discoveryFailed(discoverServicesWatchdog, "BT: Peripheral unexpectedly nil in platformFailedToDiscoverServices",
                    "BT: Failed to discover services on peripheral");
}

// Shared by the failure reports of both discovery steps, which differ only in their texts and in
// the gate. The gate must be the watchdog armed for that very step, or the failure would be
// dropped as unexpected.
void BTCentralManager::discoveryFailed(Watchdog& gate, const char* noPeripheralText, const char* failedText)
{
    std::lock_guard guard(lock_);
    if (!gate.disarm()) {
        return;
    }
    if (!connectedPeripheralInfo_ || !connectedPeripheralInfo_->peripheral) {
        Log::debug(noPeripheralText);
        return;
    }
    Log::debug(failedText);
    failedToConnect();
}

// Each target must be among the service's characteristics; the first one missing is logged and
// ends the search. With targets A and B and a service that has A and C, A is found, B is not, and
// the result is false. Extra characteristics do no harm, and an empty target list passes even for
// a null service.
bool BTCentralManager::verifyTargetCharacteristicsPresent(const BTServicePtr& service)
{
    const auto& record = connectedPeripheralInfo_;
    if (!record || !record->characteristics) {
        Log::debug("BT: targetCharacteristics unexpectedly nil in verifyTargetCharacteristicsPresent");
        return false;
    }
    for (const auto& target : *record->characteristics) {
        bool found = false;
        if (service && service->characteristics) {
            for (const auto& characteristic : *service->characteristics) {
                found = found || (characteristic && characteristic->uuid == target);
            }
        }
        if (!found) {
            Log::debug("BT: Failed to find target characteristic " + UUIDExtensions::toString(target));
            return false;
        }
    }
    return true;
}

void BTCentralManager::platformDiscoveredCharacteristicsForService(BTCentralManagerPlatform& radio,
                                                                   const BTPeripheralPtr&, const BTServicePtr& service)
{
    std::lock_guard guard(lock_);
    if (!discoverCharacteristicsWatchdog.disarm()) {
        return;
    }
    const auto record = connectedPeripheralInfo_;
    if (!record || !record->peripheral) {
        Log::debug("BT: Peripheral unexpectedly nil in platformDiscoveredCharacteristicsForService");
        return;
    }
    // Checked before anything is announced, so that nobody is told of a connection that lacks a
    // characteristic it needs.
    if (!verifyTargetCharacteristicsPresent(service)) {
        failedToConnect();
        return;
    }
    record->peripheral->services = {service};
    // With a reset characteristic the connection is not announced yet. That waits until
    // platformDidWriteCharacteristicValue gets the confirmation of this write.
    if (record->resetCharacteristic) {
        auto reset = record->peripheral->findActiveCharacteristic(record->resetCharacteristic);
        if (!reset) {
            Log::debug("BT: Failed to find reset characteristic");
            failedToConnect();
            return;
        }
        peripheralState_ = BTCentralManagerState::writingReset;
        // Goes to the radio directly, because writeCharacteristic refuses unless the state is
        // connected, and here it is writingReset.
        armReadOrWrite(Exchange::write, reset);
        radio.writeValue(record->peripheral, reset, Platform::Factory().bytesFactory()->fromUTF8String("pcqtbkgwrnc lc..."));
        return;
    }
    // Set before the event, so that a handler which reads or writes at once is not turned away as
    // not connected.
    peripheralState_ = BTCentralManagerState::connected;
    btRaise(BTEventBus::centralConnectedToPeripheral(), record->peripheral, connectionId());
}

void BTCentralManager::platformFailedToDiscoverCharacteristicsForService(BTCentralManagerPlatform&,
                                                                         const BTPeripheralPtr&, const BTServicePtr&,
                                                                         const Error&)
{
    discoveryFailed(discoverCharacteristicsWatchdog,
                    "BT: Peripheral unexpectedly nil in platformFailedToDiscoverCharacteristicsForService",
                    "BT: Failed to discover characteristics for target service on peripheral");
}

// What a disconnect means depends on the state. Before connected it is a failed connection, while
// connected it is a communication failure, and during disconnecting or aborting it is the answer
// that was waited for and ends the connection.
void BTCentralManager::platformDisconnectedFromPeripheral(BTCentralManagerPlatform&, const BTPeripheralPtr& peripheral,
                                                          const Error&)
{
    std::lock_guard guard(lock_);
    switch (peripheralState_) {
    case BTCentralManagerState::noConnection:
        Log::debug("BT: Received platformDisconnectedFromPeripheral while no connection in progress");
        return;
    case BTCentralManagerState::connectingAttempt1:
        // If tick() has already taken the expiry, the disarm fails and the failure is not
        // announced a second time.
        if (initialConnectWatchdog.disarm()) {
            connectionFailed(peripheral);
        }
        return;
    case BTCentralManagerState::rediscoveringAdvertisement:
        // failedToConnectFirstTime itself asks for a disconnect before this wait, so its report
        // can arrive here. It must not end the wait for the advertisement.
        Log::debug("BT: Unexpectedly received platformDisconnectedFromPeripheral while rediscovering advertisement");
        return;
    case BTCentralManagerState::connectingAttempt2:
        connectionFailed(peripheral);
        return;
    case BTCentralManagerState::discoveringService:
        if (discoverServicesWatchdog.disarm()) {
            connectionFailed(peripheral);
        }
        return;
    case BTCentralManagerState::discoveringCharacteristics:
        if (discoverCharacteristicsWatchdog.disarm()) {
            connectionFailed(peripheral);
        }
        return;
    case BTCentralManagerState::writingReset:
        if (readOrWriteWatchdog.disarm()) {
            connectionFailed(peripheral);
        }
        return;
    case BTCentralManagerState::connected:
        // Raised before the reset, because connectionId() reads the record that the reset clears.
        btRaise(BTEventBus::centralCommunicationFailure(), peripheral, connectionId());
        resetCurrentConnection();
        return;
    case BTCentralManagerState::disconnecting:
    case BTCentralManagerState::aborting:
        // No failure is raised here: the connection was ended on request, or abort() was called
        // after the failure had been told. The reset still raises the finalised event.
        if (disconnectWatchdog.disarm()) {
            resetCurrentConnection();
        }
        return;
    }
}

// For the case where the radio itself reports the disconnect. There is nothing left to disconnect,
// so this resets at once, where failedToConnect goes through abort() and waits. The event comes
// first because it needs the ID from the record. The caller holds lock_.
void BTCentralManager::connectionFailed(const BTPeripheralPtr& reported)
{
    btRaise(BTEventBus::centralFailedToConnect(), reported, connectionId());
    resetCurrentConnection();
}

// Begins the teardown but does not finish it. The record stays until the radio reports the
// disconnect or the 5 second watchdog expires; either way resetCurrentConnection follows. As the
// watchdog is armed even when there is no peripheral to disconnect, the state still returns to
// noConnection and the queue moves on.
void BTCentralManager::abort()
{
    std::lock_guard guard(lock_);
    peripheralState_ = BTCentralManagerState::aborting;
    // Both transfers are dropped, so an answer that still comes in cannot ask for the next part of
    // a blob.
    dataConsumer_.reset();
    dataProvider_.reset();
    disconnectWatchdog.arm();
    if (connectedPeripheralInfo_ && connectedPeripheralInfo_->peripheral) {
        radio_->disconnect(connectedPeripheralInfo_->peripheral);
    }
}

// The ID must be that of the current connection, so that a holder of an older ID cannot cut a
// newer connection: if 3 has ended and 4 is current, a request for 3 is ignored. A request that
// passes only starts the disconnect; the connection ends with the radio's report or the watchdog's
// expiry, as after abort().
void BTCentralManager::disconnectFromPeripheral(std::int64_t id)
{
    std::lock_guard guard(lock_);
    const auto& record = connectedPeripheralInfo_;
    // A record without an ID can be addressed only as 0, which is the value connectionId() gives
    // for it.
    if (!record || !record->connectionId) {
        if (id != 0) {
            Log::debug("BT: Ignoring disconnect request from old connectionId");
            return;
        }
        if (!record) {
            Log::debug("BT: disconnectFromPeripheral called while not connected");
            return;
        }
    } else if (*record->connectionId != id) {
        Log::debug("BT: Ignoring disconnect request from old connectionId");
        return;
    }
    if (!record->peripheral) {
        Log::debug("BT: disconnectFromPeripheral called while not connected");
        return;
    }
    peripheralState_ = BTCentralManagerState::disconnecting;
    dataConsumer_.reset();
    dataProvider_.reset();
    disconnectWatchdog.arm();
    radio_->disconnect(record->peripheral);
}

// The common end of a connection, reached after failures, disconnect reports and expiries alike.
// It announces the end, clears the record and the transfers, and lets the next queued request
// start.
void BTCentralManager::resetCurrentConnection()
{
    {
        std::lock_guard guard(lock_);
        if (connectedPeripheralInfo_ && connectedPeripheralInfo_->peripheral) {
            // Must come before the record is cleared, since both the peripheral and the ID are
            // read from it.
            btRaise(BTEventBus::centralFinalisedConnection(), connectedPeripheralInfo_->peripheral, connectionId());
        }
        connectedPeripheralInfo_.reset();
        dataConsumer_.reset();
        dataProvider_.reset();
        initialConnectWatchdog.disarm();
        discoverServicesWatchdog.disarm();
        discoverCharacteristicsWatchdog.disarm();
        readOrWriteWatchdog.disarm();
        disconnectWatchdog.disarm();
        // serveQueue returns without doing anything in any other state, so this has to be set
        // before it is called.
        peripheralState_ = BTCentralManagerState::noConnection;
    }
    serveQueue();
}

// Drops the transfers and asks for the disconnect, but unlike abort() it leaves peripheralState_
// as it is. A disconnect report is therefore judged by whatever state is current when it arrives,
// and if none comes, the expiry of the watchdog resets the connection.
void BTCentralManager::cleanupAndDisconnectRadioFromPeripheral(const BTPeripheralPtr& peripheral)
{
    std::lock_guard guard(lock_);
    dataConsumer_.reset();
    dataProvider_.reset();
    disconnectWatchdog.arm();
    if (peripheral) {
        radio_->disconnect(peripheral);
    }
}

// Notes which answer is expected, by kind and characteristic, and starts the 5 second limit. It
// has to be called before the radio is, since answersReadOrWrite compares the report with what is
// noted here. Only one exchange can be outstanding at a time, reads and writes together. The
// caller holds lock_.
void BTCentralManager::armReadOrWrite(Exchange exchange, const BTCharacteristicPtr& characteristic)
{
    if (readOrWriteWatchdog.isArmed()) {
        // Its answer would be taken for the other's, or ignored.
        Log::error("BT: A read or write was sent while another is outstanding");
        // The text is a non-null pointer, so its negation is false and the assertion fails
        // whenever it is reached. Where NDEBUG is defined it vanishes, and the newer request takes
        // the place of the older one.
        assert(!"a read or write was sent while another is outstanding");
    }
    outstandingExchange_ = exchange;
    outstandingCharacteristic_ = characteristic ? std::optional<BTUUID>(characteristic->uuid) : std::nullopt;
    readOrWriteWatchdog.arm();
}

// Decides whether a report belongs to the outstanding exchange and, if so, ends the wait. A true
// result uses up the watchdog, so it can be asked only once per answer. With a write to A
// outstanding, a read value of A or a write confirmation for B gives false and the wait goes on;
// the confirmation for A gives true.
bool BTCentralManager::answersReadOrWrite(Exchange exchange, const BTCharacteristicPtr& characteristic,
                                          const char* report)
{
    if (!readOrWriteWatchdog.isArmed()) {
        return false;
    }
    const std::optional<BTUUID> reported
        = characteristic ? std::optional<BTUUID>(characteristic->uuid) : std::nullopt;
    // Compared before the disarm, so that a report which does not match leaves the real request
    // waiting under its limit. A null characteristic matches only a request that was also made
    // with null.
    if (exchange != outstandingExchange_ || reported != outstandingCharacteristic_) {
        Log::debug(std::string("BT: Ignoring ") + report + " of characteristic "
                   + (reported ? UUIDExtensions::toString(*reported) : std::string("nil"))
                   + ": it answers no outstanding request");
        return false;
    }
    return readOrWriteWatchdog.disarm();
}

// Gate for the reads and writes that callers ask for. While the reset value is being written this
// still refuses, because the state is not connected until that write is confirmed. It takes no
// lock, so the caller must hold lock_.
bool BTCentralManager::connectedWithPeripheral(const char* notConnectedText, const char* noPeripheralText) const
{
    if (peripheralState_ != BTCentralManagerState::connected) {
        Log::debug(notConnectedText);
        return false;
    }
    if (!connectedPeripheralInfo_ || !connectedPeripheralInfo_->peripheral) {
        Log::debug(noPeripheralText);
        return false;
    }
    return true;
}

// A refusal is only logged; the caller gets no result back. A value that is read arrives as the
// centralDidReadCharacteristic event, and no answer within 5 seconds leads to a communication
// failure in tick().
void BTCentralManager::readCharacteristic(const BTCharacteristicPtr& characteristic)
{
    std::lock_guard guard(lock_);
    if (!connectedWithPeripheral("BT: Attempt to read characteristic while not connected",
                                 "BT: Peripheral unexpectedly nil in readCharacteristic")) {
        return;
    }
    armReadOrWrite(Exchange::read, characteristic);
    radio_->readValue(connectedPeripheralInfo_->peripheral, characteristic);
}

void BTCentralManager::writeCharacteristic(const BTCharacteristicPtr& characteristic, const BytesPtr& value)
{
    std::lock_guard guard(lock_);
    if (!connectedWithPeripheral("BT: Attempt to write characteristic while not connected",
                                 "BT: Peripheral unexpectedly nil in writeCharacteristic")) {
        return;
    }
    armReadOrWrite(Exchange::write, characteristic);
    radio_->writeValue(connectedPeripheralInfo_->peripheral, characteristic, value);
}

void BTCentralManager::platformDidReadCharacteristicValue(BTCentralManagerPlatform& radio, const BTPeripheralPtr&,
                                                          const BTCharacteristicPtr& characteristic,
                                                          const BytesPtr& value)
{
    std::lock_guard guard(lock_);
    if (!answersReadOrWrite(Exchange::read, characteristic, "a read value")) {
        return;
    }
    if (!connectedPeripheralInfo_ || !connectedPeripheralInfo_->peripheral) {
        Log::debug("BT: Peripheral unexpectedly nil in platformDidReadCharacteristicValue");
        return;
    }
    const auto copy = btCopy(value);
    // Raised for the parts of a blob too, before the blob gets its turn. A handler that cancels
    // the blob within this event is heeded in the step that follows.
    btRaise(BTEventBus::centralDidReadCharacteristic(), connectedPeripheralInfo_->peripheral, connectionId(),
            characteristic, copy);
    blobReadStep(radio, characteristic, copy);
}

// Takes in one part of a blob and either finishes the blob or asks for the next part, whose answer
// leads back here. With no blob read in progress, or a value from another characteristic, it does
// nothing, which is how plain reads pass through. The caller holds lock_ and has checked that
// there is a peripheral.
void BTCentralManager::blobReadStep(BTCentralManagerPlatform& radio, const BTCharacteristicPtr& characteristic,
                                    const BytesPtr& value)
{
    // The local pointer keeps the consumer alive after dataConsumer_ is reset, as its checksums
    // and bytes are still needed then.
    const auto consumer = dataConsumer_;
    if (!consumer || !consumer->characteristic || !characteristic
        || consumer->characteristic->uuid != characteristic->uuid) {
        return;
    }
    const auto& peripheral = connectedPeripheralInfo_->peripheral;
    // Asked before the part is taken in, so a peer that never ends its blob cannot make the buffer
    // grow past the limit.
    if (consumer->wouldGrowBeyond(*value, maximumBlobSize_)) {
        Log::debug("BT: Blob read passed " + std::to_string(maximumBlobSize_) + " bytes. Aborting connection.");
        dataConsumer_.reset();
        btRaise(BTEventBus::centralCommunicationFailure(), peripheral, connectionId());
        abort();
        return;
    }
    consumer->updateCharacteristic(value);
    // Completion is checked before cancellation, so a cancel that comes together with the last
    // part still yields the finished blob or the checksum event.
    if (consumer->state == BTCharacteristicDataConsumerState::complete) {
        // Cleared before the event, so that a handler can start the next blob read;
        // readCharacteristicBlob refuses while a consumer is set.
        dataConsumer_.reset();
        // Both checksums must be present and equal. A missing one counts as a bad checksum, not as
        // a pass.
        if (consumer->expectedChecksum && consumer->actualChecksum
            && *consumer->expectedChecksum == *consumer->actualChecksum) {
            btRaise(BTEventBus::centralDidReadCharacteristicBlob(), peripheral, connectionId(), characteristic,
                    consumer->completeBytes());
        } else {
            btRaise(BTEventBus::centralReceivedBadChecksum(), peripheral, connectionId(), characteristic);
        }
        return;
    }
    if (consumer->cancelled) {
        dataConsumer_.reset();
        btRaise(BTEventBus::centralReadCharacteristicBlobCancelled(), peripheral, connectionId(), characteristic);
        return;
    }
    // The exchange just answered has been disarmed, so the next one can be armed here without
    // colliding with it.
    armReadOrWrite(Exchange::read, consumer->characteristic);
    radio.readValue(peripheral, consumer->characteristic);
}

void BTCentralManager::platformFailedToReadCharacteristicValue(BTCentralManagerPlatform&,
                                                               const BTPeripheralPtr& peripheral,
                                                               const BTCharacteristicPtr& characteristic,
                                                               const Error& error)
{
    readOrWriteFailed("read", peripheral, characteristic, error);
}

void BTCentralManager::readOrWriteFailed(const char* verb, const BTPeripheralPtr& peripheral,
                                         const BTCharacteristicPtr& characteristic, const Error& error)
{
    std::lock_guard guard(lock_);
    // The verb is both log text and selector: "write" means a write, and anything else is taken as
    // a read.
    const Exchange exchange = std::string(verb) == "write" ? Exchange::write : Exchange::read;
    const char* report = exchange == Exchange::write ? "a write failure" : "a read failure";
    // A failure that answers no outstanding request must not bring the connection down, so it ends
    // here.
    if (!answersReadOrWrite(exchange, characteristic, report)) {
        return;
    }
    Log::debug(std::string("BT: Failed to ") + verb + " characteristic "
               + (characteristic ? UUIDExtensions::toString(characteristic->uuid) : std::string("nil"))
               + " with error '" + btErrorText(error) + "'. Aborting connection.");
    btRaise(BTEventBus::centralCommunicationFailure(), peripheral, connectionId());
    abort();
}

void BTCentralManager::platformDidWriteCharacteristicValue(BTCentralManagerPlatform&, const BTPeripheralPtr&,
                                                           const BTCharacteristicPtr& characteristic)
{
    std::lock_guard guard(lock_);
    if (!answersReadOrWrite(Exchange::write, characteristic, "a write confirmation")) {
        return;
    }
    if (!connectedPeripheralInfo_ || !connectedPeripheralInfo_->peripheral) {
        Log::debug("BT: Peripheral unexpectedly nil in platformDidWriteCharacteristicValue");
        return;
    }
    // This confirms the reset write, the last step of connecting. It is reported as the
    // connection, with no event for the write itself.
    if (peripheralState_ == BTCentralManagerState::writingReset) {
        Log::debug("BT: Wrote request, now fully connected ID " + std::to_string(connectionId()));
        // Set before the event, for the same reason as in the path without a reset: a handler may
        // read or write at once.
        peripheralState_ = BTCentralManagerState::connected;
        btRaise(BTEventBus::centralConnectedToPeripheral(), connectedPeripheralInfo_->peripheral, connectionId());
        return;
    }
    if (peripheralState_ != BTCentralManagerState::connected) {
        Log::debug("BT: Received platformDidWriteCharacteristicValue in an unexpected state");
        return;
    }
    btRaise(BTEventBus::centralDidWriteCharacteristic(), connectedPeripheralInfo_->peripheral, connectionId(),
            characteristic);
    blobWriteStep(characteristic);
}

// The writing counterpart of blobReadStep, entered after a confirmed write. It sends the next
// part, whose confirmation leads back here. A plain write, with no provider or on another
// characteristic, passes through without effect. The caller holds lock_.
void BTCentralManager::blobWriteStep(const BTCharacteristicPtr& characteristic)
{
    // The local pointer keeps the provider usable after dataProvider_ is reset below.
    const auto provider = dataProvider_;
    if (!provider || !provider->characteristic || !characteristic
        || provider->characteristic->uuid != characteristic->uuid) {
        return;
    }
    const auto peripheral = connectedPeripheralInfo_->peripheral;
    if (provider->state == BTCharacteristicDataProviderState::complete) {
        dataProvider_.reset();
        btRaise(BTEventBus::centralDidWriteCharacteristicBlob(), peripheral, connectionId(), characteristic);
    }
    if (!provider->cancelled) {
        // A null result means there is nothing to send, and no write is made.
        if (auto next = provider->getNextBytes()) {
            writeCharacteristic(provider->characteristic, next);
        }
        return;
    }
    // The cancellation is announced only now, when the part that was under way has been confirmed,
    // so no exchange is left outstanding by it.
    dataProvider_.reset();
    btRaise(BTEventBus::centralWriteCharacteristicBlobCancelled(), peripheral, connectionId(), characteristic);
}

void BTCentralManager::platformFailedToWriteCharacteristicValue(BTCentralManagerPlatform&,
                                                                const BTPeripheralPtr& peripheral,
                                                                const BTCharacteristicPtr& characteristic,
                                                                const Error& error)
{
    readOrWriteFailed("write", peripheral, characteristic, error);
}

// True means that the first read was sent, false that nothing was started. The outcome comes later
// as an event: the finished blob, a bad checksum, a cancellation or a communication failure. Only
// one blob read can be in progress.
bool BTCentralManager::readCharacteristicBlob(const BTCharacteristicPtr& characteristic, const BytesPtr& bomMarker,
                                              const BytesPtr& eomMarker)
{
    std::lock_guard guard(lock_);
    if (dataConsumer_) {
        Log::debug("BT: Attempt to read characteristic blob while another is in progress");
        return false;
    }
    if (!connectedWithPeripheral("BT: Attempt to read characteristic blob while not connected",
                                 "BT: Peripheral unexpectedly nil in readCharacteristicBlob")) {
        return false;
    }
    // In place before the read is sent, because blobReadStep treats an answer as a plain value
    // when there is no consumer.
    dataConsumer_ = std::make_shared<BTCharacteristicDataConsumer>(connectedPeripheralInfo_->peripheral, characteristic,
                                                                   bomMarker, eomMarker, clock_);
    armReadOrWrite(Exchange::read, characteristic);
    radio_->readValue(connectedPeripheralInfo_->peripheral, characteristic);
    return true;
}

// Only sets a flag, which blobReadStep looks at when the next part arrives. The result tells that
// a blob read was in progress, not that it has ended; if that next part completes the blob, the
// cancel has no effect.
bool BTCentralManager::cancelReadCharacteristicBlob()
{
    std::lock_guard guard(lock_);
    if (!dataConsumer_) {
        return false;
    }
    dataConsumer_->cancelled = true;
    return true;
}

// Sends the first part; blobWriteStep sends the others as the confirmations come in. Blob reads
// and blob writes are kept in separate members but share the single outstanding exchange of
// readOrWriteWatchdog, so the two must not overlap.
bool BTCentralManager::writeCharacteristicBlob(const BTCharacteristicPtr& characteristic, const BytesPtr& value,
                                               const BytesPtr& bomMarker, const BytesPtr& eomMarker)
{
    std::lock_guard guard(lock_);
    if (dataProvider_) {
        Log::debug("BT: Attempt to write characteristic blob while another is in progress");
        return false;
    }
    if (!connectedWithPeripheral("BT: Attempt to write characteristic blob while not connected",
                                 "BT: Peripheral unexpectedly nil in writeCharacteristicBlob")) {
        return false;
    }
    dataProvider_ = std::make_shared<BTCharacteristicDataProvider>(connectedPeripheralInfo_->peripheral, characteristic,
                                                                   bomMarker, eomMarker, value, clock_);
    writeCharacteristic(characteristic, dataProvider_->getNextBytes());
    return true;
}

// Sets a flag that takes effect at the next write confirmation; the part already handed to the
// radio is not recalled.
bool BTCentralManager::cancelWriteCharacteristicBlob()
{
    std::lock_guard guard(lock_);
    if (!dataProvider_) {
        return false;
    }
    dataProvider_->cancelled = true;
    return true;
}

namespace {

// Whether the watchdog expired (and is now disarmed). What an expiry does
// runs after the check, outside the watchdog's monitor, so no monitor is
// ever taken while another is held.
bool btExpired(Watchdog& watchdog)
{
    // The limit itself does not count as expired: with a limit of 8 seconds, a reading at 8 gives
    // false and one just past it gives true, once.
    bool expired = false;
    watchdog.triggerIfExpired([&] { expired = true; });
    return expired;
}

} // namespace

// Handles the waits that have run out, each as if the radio had reported a failure. Several
// handlers lead to abort(), which arms the disconnect watchdog checked at the end; that one has
// only just started, so it gets its full time and runs out in a later tick.
void BTCentralManager::tick()
{
    std::lock_guard guard(lock_);
    if (btExpired(initialConnectWatchdog)) {
        // The first attempt gets a second chance by way of rediscovery; an expiry in any other
        // state gives up.
        if (peripheralState_ == BTCentralManagerState::connectingAttempt1) {
            failedToConnectFirstTime();
        } else {
            failedToConnect();
        }
    }
    if (btExpired(rediscoverAdvertisementWatchdog)) {
        if (connectedPeripheralInfo_) {
            btRaise(BTEventBus::centralFailedToConnect(), connectedPeripheralInfo_->peripheral, connectionId());
        }
        // Resets directly and does not go through abort(), because the radio was already told to
        // disconnect before rediscovery began.
        resetCurrentConnection();
    }
    // The second watchdog is not asked when the first has expired; if it has run out as well, the
    // next tick finds it.
    if (btExpired(discoverServicesWatchdog) || btExpired(discoverCharacteristicsWatchdog)) {
        failedToConnect();
    }
    if (btExpired(readOrWriteWatchdog)) {
        // The connection has not been announced yet at this point, so the caller is told of a
        // failed connection and not of a broken one.
        if (peripheralState_ == BTCentralManagerState::writingReset) {
            failedToConnect();
        } else {
            if (connectedPeripheralInfo_) {
                btRaise(BTEventBus::centralCommunicationFailure(), connectedPeripheralInfo_->peripheral,
                        connectionId());
            }
            abort();
        }
    }
    if (btExpired(disconnectWatchdog)) {
        // The radio never confirmed the disconnect. Treating the connection as gone keeps a silent
        // radio from blocking the requests that wait in the queue.
        resetCurrentConnection();
    }
}

// Gives up attempt 1 but raises no failure yet, since the peripheral may only have been out of
// reach for a moment. Attempt 1 has 8 seconds, rediscovery 1 and attempt 2 another 8, so a caller
// can wait about 17 seconds, plus the delay of the ticks, before hearing that it failed.
void BTCentralManager::failedToConnectFirstTime()
{
    Log::debug("BT: No answer to connection attempt 1, waiting for the next advertisement");
    if (connectedPeripheralInfo_ && connectedPeripheralInfo_->peripheral) {
        // A disconnect report during this call still meets connectingAttempt1, but with its
        // watchdog already used up, so it is ignored.
        radio_->disconnect(connectedPeripheralInfo_->peripheral);
    }
    peripheralState_ = BTCentralManagerState::rediscoveringAdvertisement;
    rediscoverAdvertisementWatchdog.arm();
}

// Announces the failure and then disconnects. The record survives abort(), so the finalised event
// follows with the same ID once the disconnect is reported or times out. The caller holds lock_.
void BTCentralManager::failedToConnect()
{
    if (connectedPeripheralInfo_) {
        btRaise(BTEventBus::centralFailedToConnect(), connectedPeripheralInfo_->peripheral, connectionId());
    }
    abort();
}

} // namespace Halvik
