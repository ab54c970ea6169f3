/*
 * Splits Bluetooth access into two abstract classes that face each other: requests go out through
 * one as calls that return nothing, and results come back through the other. No request carries an
 * id, so a report can be matched to its request only by its kind and by the peripheral, service or
 * characteristic it names. Set-up runs in a fixed order, because each step needs an object that
 * the step before it yields: scan, connect, discover services, discover characteristics, then read
 * or write.
 */
#pragma once
// The central role's view of a platform's Bluetooth central service. The
// service answers every request later, through its delegate, on a thread
// of its choice; the manager accepts reports from any thread.

#include "Halvik/Platform/Bluetooth/BTModel.h"
#include "Halvik/Util/Bytes.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Halvik {

// Declared ahead because the two classes name each other; a shared_ptr to an incomplete type is
// enough for the signatures below.
class BTCentralManagerPlatformDelegate;

class BTCentralManagerPlatform {
public:
    virtual ~BTCentralManagerPlatform() = default;

    virtual std::shared_ptr<BTCentralManagerPlatformDelegate> delegate() const = 0;
    // Passed as shared ownership: an implementation that keeps this pointer keeps the delegate
    // alive, and if the delegate also owns the service, the two form a cycle that neither leaves
    // by itself.
    virtual void setDelegate(std::shared_ptr<BTCentralManagerPlatformDelegate> delegate) = 0;
    virtual void startScan(const BTUUID& serviceUuid) = 0;
    virtual void stopScan() = 0;
    // The delegate has no report for a failed connect, so an attempt that gets nowhere may show
    // only as silence. The manager therefore needs its own timeout here.
    virtual void connect(const BTPeripheralPtr& peripheral) = 0;
    // The peripherals already connected that offer the service; the manager
    // never asks, so a service may keep the default.
    virtual std::vector<BTPeripheralPtr> retrieveConnectedPeripherals(const BTUUID&) { return {}; }
    virtual void disconnect(const BTPeripheralPtr& peripheral) = 0;
    virtual void discoverServices(const BTPeripheralPtr& peripheral) = 0;
    // Needs a service object, so it can follow only once discoverServices has been answered.
    virtual void discoverCharacteristics(const BTPeripheralPtr& peripheral, const BTServicePtr& service) = 0;
    virtual void readValue(const BTPeripheralPtr& peripheral, const BTCharacteristicPtr& characteristic) = 0;
    // With response.
    virtual void writeValue(const BTPeripheralPtr& peripheral, const BTCharacteristicPtr& characteristic,
                            const BytesPtr& value)
        = 0;
};

// What a central service reports; each takes the reporting service first.
// Errors travel as their text (absent when the service gave none).
class BTCentralManagerPlatformDelegate {
public:
    using Error = std::optional<std::string>;

    virtual ~BTCentralManagerPlatformDelegate() = default;

    virtual void platformRadioStateChanged(BTCentralManagerPlatform& radio, bool active,
                                           BTPlatformActivationResult result)
        = 0;
    virtual void platformDiscoveredPeripheral(BTCentralManagerPlatform& radio, const BTPeripheralPtr& peripheral,
                                              std::optional<double> rssi, const std::optional<std::string>& name)
        = 0;
    virtual void platformConnectedToPeripheral(BTCentralManagerPlatform& radio, const BTPeripheralPtr& peripheral) = 0;
    // Which method is called tells the outcome, not the error: an absent error here still means
    // that the link is gone.
    virtual void platformDisconnectedFromPeripheral(BTCentralManagerPlatform& radio, const BTPeripheralPtr& peripheral,
                                                    const Error& error)
        = 0;
    virtual void platformDiscoveredServices(BTCentralManagerPlatform& radio, const BTPeripheralPtr& peripheral) = 0;
    virtual void platformFailedToDiscoverServices(BTCentralManagerPlatform& radio, const BTPeripheralPtr& peripheral,
                                                  const Error& error)
        = 0;
    virtual void platformDiscoveredCharacteristicsForService(BTCentralManagerPlatform& radio,
                                                             const BTPeripheralPtr& peripheral,
                                                             const BTServicePtr& service)
        = 0;
    virtual void platformFailedToDiscoverCharacteristicsForService(BTCentralManagerPlatform& radio,
                                                                   const BTPeripheralPtr& peripheral,
                                                                   const BTServicePtr& service, const Error& error)
        = 0;
    // Arrival alone does not prove that a read was requested, since values the peripheral pushes
    // come this way too.
    virtual void platformDidReadCharacteristicValue(BTCentralManagerPlatform& radio, const BTPeripheralPtr& peripheral,
                                                    const BTCharacteristicPtr& characteristic, const BytesPtr& value)
        = 0;
    virtual void platformFailedToReadCharacteristicValue(BTCentralManagerPlatform& radio,
                                                         const BTPeripheralPtr& peripheral,
                                                         const BTCharacteristicPtr& characteristic, const Error& error)
        = 0;
    // Names the characteristic but not the value written, so two overlapping writes to one
    // characteristic could not be told apart by their confirmations.
    virtual void platformDidWriteCharacteristicValue(BTCentralManagerPlatform& radio, const BTPeripheralPtr& peripheral,
                                                     const BTCharacteristicPtr& characteristic)
        = 0;
    virtual void platformFailedToWriteCharacteristicValue(BTCentralManagerPlatform& radio,
                                                          const BTPeripheralPtr& peripheral,
                                                          const BTCharacteristicPtr& characteristic,
                                                          const Error& error)
        = 0;
};

} // namespace Halvik
