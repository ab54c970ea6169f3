#pragma once
// LoopbackRadio: joins one BTCentralManager to one BTPeripheralManager in
// one process. Its central face scans for, connects to and discovers what
// the peripheral manager published; its reads and writes become the
// peripheral manager's call-backs, made as one central (a LoopbackCentral of
// the chosen length). Every answer comes back later on the radio's own
// serial "radio" queue, as real stacks do. Knobs change what travels:
// latency, the next connect answer (dropped, duplicated or held for a late
// release), the report of the n-th value (dropped, duplicated, held or
// failed), one byte of the n-th value changed, the link cut after n
// values, a failing discovery, a missing characteristic, further services
// with the target UUID, and an answer for reads that replaces the
// peripheral's. Values are counted from 1 per connection, reads and writes
// together. Destroy the managers before the radio. Any thread may call.

#include "Halvik/Async/WorkQueue.h"
#include "Halvik/Platform/Bluetooth/BTCentralManagerPlatform.h"
#include "Halvik/Platform/Bluetooth/BTPeripheralManagerPlatform.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace VelmorTest {

class LoopbackRadio {
public:
    enum class Report { answer, drop, duplicate, hold, fail };

    explicit LoopbackRadio(std::int64_t centralLength = 20);
    ~LoopbackRadio();
    LoopbackRadio(const LoopbackRadio&) = delete;
    LoopbackRadio& operator=(const LoopbackRadio&) = delete;

    std::shared_ptr<Halvik::BTCentralManagerPlatform> centralFace() const;
    std::shared_ptr<Halvik::BTPeripheralManagerPlatform> peripheralFace() const;
    const Halvik::BTUUID& centralUuid() const { return centralUuid_; }
    const Halvik::BTUUID& peripheralUuid() const { return peripheralUuid_; }
    const std::shared_ptr<Halvik::WorkQueue>& queue() const { return queue_; }

    // Plays one more advertisement of the published service (a new
    // peripheral object with the same UUID), as a device repeats them.
    void advertiseAgain();
    // Posts the held reports in the order they were held.
    void releaseHeldReports();
    // Waits until the radio queue has nothing queued or running.
    bool drain() const;

    void setLatency(std::chrono::milliseconds latency);
    void setNextConnectAnswer(Report report);
    void setValueReport(std::int64_t n, Report report);
    void changeByteOfValue(std::int64_t n, std::int64_t index);
    void cutLinkAfter(std::optional<std::int64_t> values);
    void setFailServiceDiscovery(bool fail);
    // The answer to the next service discovery waits for releaseHeldReports.
    void holdNextServiceDiscovery();
    // The answer to the next disconnect waits for releaseHeldReports.
    void holdNextDisconnect();
    void setFailCharacteristicDiscovery(bool fail);
    void setMissingCharacteristic(std::optional<Halvik::BTUUID> uuid);
    void setExtraTargetServices(int count);
    void setReadAnswer(std::function<Halvik::BytesPtr()> answer);

    // Values carried on the current connection.
    std::int64_t valuesCarried() const;
    // What the central face was asked, in order (for checks).
    std::vector<std::string> centralRequests() const;
    // The services made by the last service discovery.
    std::vector<Halvik::BTServicePtr> discoveredServices() const;

private:
    class CentralFace;
    class PeripheralFace;
    struct Publication {
        Halvik::BTUUID service;
        std::vector<Halvik::BTUUID> readable;
        std::vector<Halvik::BTUUID> writable;
        std::string name;
    };

    void post(std::function<void()> task);
    void request(const std::string& what);
    // Counts a value and applies the byte knob; false when the link is cut.
    bool carry(const Halvik::BytesPtr& value, std::int64_t& number);
    void report(std::int64_t number, const std::function<void()>& answer, const std::function<void()>& failure);
    void cut(const Halvik::BTPeripheralPtr& peripheral);

    Halvik::BTCentralPtr central() const;
    std::shared_ptr<Halvik::BTCentralManagerPlatformDelegate> centralDelegate() const;
    std::shared_ptr<Halvik::BTPeripheralManagerPlatformDelegate> peripheralDelegate() const;

    const Halvik::BTUUID centralUuid_;
    const Halvik::BTUUID peripheralUuid_;
    const std::int64_t centralLength_;
    std::shared_ptr<CentralFace> centralFace_;
    std::shared_ptr<PeripheralFace> peripheralFace_;

    mutable std::mutex mutex_;
    std::shared_ptr<Halvik::BTCentralManagerPlatformDelegate> centralDelegate_;
    std::shared_ptr<Halvik::BTPeripheralManagerPlatformDelegate> peripheralDelegate_;
    std::optional<Publication> published_;
    std::optional<Halvik::BTUUID> scanningFor_;
    bool linkUp_ = false;
    std::int64_t carried_ = 0;
    std::chrono::milliseconds latency_{0};
    Report nextConnect_ = Report::answer;
    std::map<std::int64_t, Report> valueReports_;
    std::map<std::int64_t, std::int64_t> changedBytes_;
    std::optional<std::int64_t> cutAfter_;
    bool failServices_ = false;
    bool holdServices_ = false;
    bool holdDisconnect_ = false;
    bool failCharacteristics_ = false;
    std::optional<Halvik::BTUUID> missing_;
    int extraServices_ = 0;
    std::function<Halvik::BytesPtr()> readAnswer_;
    std::vector<std::function<void()>> held_;
    std::vector<std::string> requests_;
    std::vector<Halvik::BTServicePtr> discovered_;

    std::shared_ptr<Halvik::WorkQueue> queue_;
};

} // namespace VelmorTest
