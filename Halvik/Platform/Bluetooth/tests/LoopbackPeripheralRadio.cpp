/*
 * Plays a peripheral's side of the air for the manager under test. Publishing calls are only
 * recorded, while state reports, reads and writes run as tasks on the queue and call whichever
 * delegate is set when the task runs. Each returned future completes at the end of its task,
 * delegate or not. The lists, counters and tamper are shared under one mutex, which is released
 * before a delegate or the tamper is called.
 */
#include "Halvik/Platform/Bluetooth/tests/LoopbackPeripheralRadio.h"

#include "Halvik/Platform/Platform.h"

namespace VelmorTest {

using namespace Halvik;

LoopbackPeripheralRadio::LoopbackPeripheralRadio() : queue_(Platform::Factory().makeWorkQueue("radio", 1)) {}

// Queued tasks capture this, so the queue has to finish before the members are destroyed.
LoopbackPeripheralRadio::~LoopbackPeripheralRadio()
{
    queue_->shutdownAndWait();
}

std::shared_ptr<BTPeripheralManagerPlatformDelegate> LoopbackPeripheralRadio::delegate() const
{
    std::lock_guard guard(mutex_);
    return delegate_;
}

void LoopbackPeripheralRadio::setDelegate(std::shared_ptr<BTPeripheralManagerPlatformDelegate> delegate)
{
    std::lock_guard guard(mutex_);
    delegate_ = std::move(delegate);
}

void LoopbackPeripheralRadio::beginAdvertising(const std::string& serviceName, const BTUUID& serviceUuid,
                                               const std::vector<BTUUID>& readableCharacteristicUuids,
                                               const std::vector<BTUUID>& writableCharacteristicUuids)
{
    // Only records: no state is reported from here, so a test calls reportState itself.
    std::lock_guard guard(mutex_);
    publications_.push_back({serviceName, serviceUuid, readableCharacteristicUuids, writableCharacteristicUuids});
}

void LoopbackPeripheralRadio::endAdvertising()
{
    std::lock_guard guard(mutex_);
    ++endAdvertisingCount_;
}

std::vector<LoopbackPeripheralRadio::Publication> LoopbackPeripheralRadio::publications() const
{
    std::lock_guard guard(mutex_);
    return publications_;
}

int LoopbackPeripheralRadio::endAdvertisingCount() const
{
    std::lock_guard guard(mutex_);
    return endAdvertisingCount_;
}

std::future<void> LoopbackPeripheralRadio::reportState(bool active, BTPlatformActivationResult result)
{
    auto done = std::make_shared<std::promise<void>>();
    queue_->perform([this, done, active, result] {
        if (auto target = delegate()) {
            target->platformRadioStateChanged(*this, active, result);
        }
        done->set_value();
    });
    return done->get_future();
}

std::future<BytesPtr> LoopbackPeripheralRadio::read(const BTCentralPtr& central, const BTUUID& characteristic)
{
    auto done = std::make_shared<std::promise<BytesPtr>>();
    queue_->perform([this, done, central, characteristic] {
        // With no answer carry is skipped, so such a read uses up no value number.
        BytesPtr answer;
        if (auto target = delegate()) {
            answer = target->platformReceivedReadRequest(*this, central, std::make_shared<BTCharacteristic>(characteristic));
        }
        // What reaches the central is a copy of the answer.
        done->set_value(answer ? carry(answer->clone()) : nullptr);
    });
    return done->get_future();
}

std::future<void> LoopbackPeripheralRadio::write(const BTCentralPtr& central, const BTUUID& characteristic,
                                                 const BytesPtr& value)
{
    auto done = std::make_shared<std::promise<void>>();
    // Cloned on the caller's thread, so the caller may change its buffer once write returns. A
    // null value travels as zero bytes.
    auto sent = value ? value->clone() : Platform::Factory().bytesFactory()->emptyBytes(0);
    queue_->perform([this, done, central, characteristic, sent] {
        if (auto buffer = carry(sent)) {
            if (auto target = delegate()) {
                target->platformReceivedWriteRequest(*this, central, std::make_shared<BTCharacteristic>(characteristic),
                                                     buffer);
            }
            // A delegate that kept this buffer instead of copying it now sees other bytes: a
            // three-byte value turns into EE EE EE.
            buffer->setByteArray(ByteArray(static_cast<std::size_t>(buffer->count()), 0xEE));
        }
        done->set_value();
    });
    return done->get_future();
}

void LoopbackPeripheralRadio::setTamper(Tamper tamper)
{
    std::lock_guard guard(mutex_);
    tamper_ = std::move(tamper);
}

BytesPtr LoopbackPeripheralRadio::carry(const BytesPtr& value)
{
    // The tamper is copied out and called without the lock, so it may use the radio. Numbering
    // runs from construction and setTamper does not restart it: after three values, dropValue(1)
    // no longer matches anything.
    Tamper tamper;
    std::int64_t n = 0;
    {
        std::lock_guard guard(mutex_);
        tamper = tamper_;
        n = ++carried_;
    }
    return tamper ? tamper(n, value) : value;
}

LoopbackPeripheralRadio::Tamper LoopbackPeripheralRadio::changeByteOfValue(std::int64_t n, std::int64_t index)
{
    return [n, index](std::int64_t number, const BytesPtr& value) {
        if (number == n) {
            if (auto byte = value->at(index)) {
                // Flipping the lowest bit always gives a different byte, 0x41 becoming 0x40. Where
                // at() yields no byte, the value travels unchanged.
                value->setAt(index, static_cast<std::uint8_t>(*byte ^ 0x01));
            }
        }
        return value;
    };
}

// A dropped read completes its future with null; a dropped write completes too, but the delegate
// is not called.
LoopbackPeripheralRadio::Tamper LoopbackPeripheralRadio::dropValue(std::int64_t n)
{
    return [n](std::int64_t number, const BytesPtr& value) { return number == n ? nullptr : value; };
}

} // namespace VelmorTest
