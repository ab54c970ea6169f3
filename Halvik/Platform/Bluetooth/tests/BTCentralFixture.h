/*
 * Builds the pair in make, which SetUp runs once and a test may run again with other sizes. A test
 * then connects, starts transfers on the central and compares the radio's list of requests with
 * the event log. Work runs on several queues, so connect waits for the state it wants and settle
 * drains what is left before anything is counted.
 */
#pragma once
// A central and a peripheral manager joined by a LoopbackRadio, on a clock
// the test moves by hand, with the peripheral advertising one service and
// an owner that serves a blob per characteristic.

#include "Halvik/Platform/Bluetooth/BTCentralManager.h"
#include "Halvik/Platform/Bluetooth/BTPeripheralManager.h"
#include "Halvik/Platform/Bluetooth/tests/BTEventRecorder.h"
#include "Halvik/Platform/Bluetooth/tests/LoopbackRadio.h"
#include "Halvik/iOS/PlatformIOS/BytesIOS.h"

#include <boost/uuid/random_generator.hpp>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

namespace VelmorTest {

inline Halvik::BytesPtr btBytes(const std::string& text)
{
    return std::make_shared<Halvik::BytesIOS>(Halvik::ByteArray(text.begin(), text.end()));
}

// Null and empty bytes both give an empty string, so a test that must tell them apart has to look
// at the pointer.
inline std::string btText(const Halvik::BytesPtr& bytes)
{
    return bytes ? std::string(bytes->byteArray().begin(), bytes->byteArray().end()) : std::string();
}

// Serves a fixed blob per characteristic with fixed markers.
class BTBlobOwner : public Halvik::BTPeripheralManagerDelegate {
public:
    void peripheralManagerRadioBecameInactive(const std::shared_ptr<Halvik::BTPlatformActivationResultHolder>&) override
    {
    }
    Halvik::BytesPtr bytesToProvide(const std::optional<Halvik::BTUUID>&, const Halvik::BTUUID& characteristic) override
    {
        std::lock_guard guard(mutex);
        auto found = blobs.find(characteristic);
        // A characteristic without a blob gets an empty value and not null.
        return found == blobs.end() ? btBytes("") : found->second;
    }
    Halvik::BytesPtr bomMarkerForCharacteristic(const Halvik::BTUUID&) override
    {
        std::lock_guard guard(mutex);
        return bom;
    }
    Halvik::BytesPtr eomMarkerForCharacteristic(const Halvik::BTUUID&) override
    {
        std::lock_guard guard(mutex);
        return eom;
    }
    void setBlob(const Halvik::BTUUID& characteristic, Halvik::BytesPtr blob)
    {
        std::lock_guard guard(mutex);
        // A second call for the same characteristic replaces its blob; the bytes are shared with
        // the caller and not copied.
        blobs[characteristic] = std::move(blob);
    }

    std::mutex mutex;
    Halvik::BytesPtr bom = btBytes("\x11\x22\x33\x44\x55\x66\x77\x88");
    Halvik::BytesPtr eom = btBytes("\x99\xAA\xBB\xCC\xDD\xEE\x12\x34");
    std::map<Halvik::BTUUID, Halvik::BytesPtr> blobs;
};

class BTCentralFixture : public ::testing::Test {
protected:
    void SetUp() override { make(20, Halvik::BTDefaultMaximumBlobSize); }
    void TearDown() override
    {
        central.reset();
        peripheral.reset();
        radio.reset();
    }

    // Owner, clock and event log outlive a rebuild, so blobs set and events logged before it are
    // still there afterwards.
    void make(std::int64_t centralLength, std::int64_t maximumBlobSize)
    {
        // The managers are dropped before the radio whose faces they were built on; TearDown keeps
        // the same order.
        central.reset();
        peripheral.reset();
        radio = std::make_unique<LoopbackRadio>(centralLength);
        peripheral = std::make_shared<Halvik::BTPeripheralManager>(owner, radio->peripheralFace(), maximumBlobSize,
                                                                   clock.clock());
        peripheral->startAdvertisingService("loopback", service, {readable}, {writable}, reset);
        central = std::make_shared<Halvik::BTCentralManager>(radio->centralFace(), maximumBlobSize, clock.clock());
        // A failed ASSERT leaves only this function, and the calling test runs on.
        ASSERT_TRUE(radio->drain());
    }

    Halvik::BTPeripheralPtr device() const { return std::make_shared<Halvik::BTPeripheral>(radio->peripheralUuid()); }

    // Waits until the radio and the central events have nothing left to do.
    void settle()
    {
        // Work on one queue may post to another that was already drained in this round, so a
        // single pass could stop too early.
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(drainQueues({radio->queue(), Halvik::BTEventBus::centralFinalisedConnection()->workQueue(),
                                     Halvik::defaultEventQueue()}));
        }
    }

    std::int64_t connect(std::optional<Halvik::BTUUID> withReset)
    {
        const auto id = central->connectToPeripheral(device(), service, {readable, writable}, withReset);
        // EXPECT is needed here because ASSERT returns without a value and cannot be used in a
        // function that returns the id.
        EXPECT_TRUE(pumpMainLoopUntil(
            [&] { return central->peripheralState() == Halvik::BTCentralManagerState::connected; }));
        return id;
    }

    void tickAfter(double seconds)
    {
        // The clock moves first, so that whatever the timer runs sees the new time; the other way
        // round it would still see the old one.
        clock.advance(seconds);
        central->timer().fire();
    }

    std::size_t requests(const std::string& what) const
    {
        std::size_t n = 0;
        for (const auto& request : radio->centralRequests()) {
            n += request == what;
        }
        return n;
    }

    // Each call makes a new object, so the managers must match characteristics by uuid and not by
    // pointer.
    Halvik::BTCharacteristicPtr characteristic(const Halvik::BTUUID& uuid) const
    {
        return std::make_shared<Halvik::BTCharacteristic>(uuid);
    }

    // Must stay above the uuids: members are initialised in the order of their declaration, and
    // the next line already calls it.
    boost::uuids::random_generator makeUuid;
    const Halvik::BTUUID service = makeUuid(), readable = makeUuid(), writable = makeUuid(), reset = makeUuid();
    BTHandClock clock;
    std::shared_ptr<BTBlobOwner> owner = std::make_shared<BTBlobOwner>();
    std::unique_ptr<LoopbackRadio> radio;
    std::shared_ptr<Halvik::BTPeripheralManager> peripheral;
    std::shared_ptr<Halvik::BTCentralManager> central;
    BTCentralEventLog events;
};

} // namespace VelmorTest
