#pragma once
// LoopbackPeripheralRadio: a peripheral service in the test process. It
// records what the manager asks it to publish, reports radio states, and
// plays the reads and writes of centrals on its own serial "radio" queue,
// as a platform stack calls back on a thread of its own. A tamper knob
// changes or drops the n-th value it carries (reads and writes counted
// together, from 1). After each write call-back it overwrites the buffer it
// handed in, as stacks reuse theirs. Any thread may call.

#include "Halvik/Async/WorkQueue.h"
#include "Halvik/Platform/Bluetooth/BTPeripheralManagerPlatform.h"

#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace VelmorTest {

// A central that reports the value length it agreed with the peripheral.
class LoopbackCentral : public Halvik::BTCentral {
public:
    LoopbackCentral(std::optional<Halvik::BTUUID> uuid, std::int64_t length) : BTCentral(uuid), length_(length) {}
    std::int64_t maximumUpdateValueLength() const override { return length_; }

private:
    std::int64_t length_;
};

class LoopbackPeripheralRadio : public Halvik::BTPeripheralManagerPlatform {
public:
    struct Publication {
        std::string serviceName;
        Halvik::BTUUID serviceUuid;
        std::vector<Halvik::BTUUID> readable;
        std::vector<Halvik::BTUUID> writable;
    };
    // Given the value's number and the value; returns what travels (null: lost).
    using Tamper = std::function<Halvik::BytesPtr(std::int64_t, const Halvik::BytesPtr&)>;

    LoopbackPeripheralRadio();
    ~LoopbackPeripheralRadio() override;

    std::shared_ptr<Halvik::BTPeripheralManagerPlatformDelegate> delegate() const override;
    void setDelegate(std::shared_ptr<Halvik::BTPeripheralManagerPlatformDelegate> delegate) override;
    void beginAdvertising(const std::string& serviceName, const Halvik::BTUUID& serviceUuid,
                          const std::vector<Halvik::BTUUID>& readableCharacteristicUuids,
                          const std::vector<Halvik::BTUUID>& writableCharacteristicUuids) override;
    void endAdvertising() override;

    std::vector<Publication> publications() const;
    int endAdvertisingCount() const;

    // Each plays one report on the radio queue; the future ends with it.
    std::future<void> reportState(bool active, Halvik::BTPlatformActivationResult result);
    std::future<Halvik::BytesPtr> read(const Halvik::BTCentralPtr& central, const Halvik::BTUUID& characteristic);
    std::future<void> write(const Halvik::BTCentralPtr& central, const Halvik::BTUUID& characteristic,
                            const Halvik::BytesPtr& value);

    void setTamper(Tamper tamper);
    static Tamper changeByteOfValue(std::int64_t n, std::int64_t index);
    static Tamper dropValue(std::int64_t n);

    const std::shared_ptr<Halvik::WorkQueue>& queue() const { return queue_; }

private:
    Halvik::BytesPtr carry(const Halvik::BytesPtr& value);

    mutable std::mutex mutex_;
    std::shared_ptr<Halvik::BTPeripheralManagerPlatformDelegate> delegate_;
    std::vector<Publication> publications_;
    int endAdvertisingCount_ = 0;
    Tamper tamper_;
    std::int64_t carried_ = 0;
    std::shared_ptr<Halvik::WorkQueue> queue_;
};

} // namespace VelmorTest
