/*
 * Joins a central and a peripheral manager in one process, so that what one side asks for reaches
 * the other's delegate without hardware. Calls on the central face are noted at once and answered
 * by tasks on the radio queue; reads and writes go from such a task straight to the peripheral
 * delegate, then report back to the central one. Both faces work on the radio's state, guarded by
 * one mutex. Tests set faults beforehand: some act once, others stay, and those tied to a value go
 * by its number since the last connection.
 */
#include "Halvik/Platform/Bluetooth/tests/LoopbackRadio.h"

#include "Halvik/Platform/Bluetooth/tests/LoopbackPeripheralRadio.h"
#include "Halvik/Platform/Platform.h"
#include "TestSupport/MainLoopHelpers.h"

#include <boost/uuid/random_generator.hpp>

#include <algorithm>
#include <thread>

namespace VelmorTest {

using namespace Halvik;

// The central manager's view of the radio. Its methods change state on the caller's thread and
// leave the reports to the queue, which looks the delegate up when a task runs; clearing the
// delegate therefore silences reports still waiting. It holds a plain reference, so a face must
// not be used after its radio is gone.
class LoopbackRadio::CentralFace : public BTCentralManagerPlatform {
public:
    explicit CentralFace(LoopbackRadio& radio) : radio_(radio) {}

    std::shared_ptr<BTCentralManagerPlatformDelegate> delegate() const override { return radio_.centralDelegate(); }
    void setDelegate(std::shared_ptr<BTCentralManagerPlatformDelegate> delegate) override
    {
        std::lock_guard guard(radio_.mutex_);
        radio_.centralDelegate_ = std::move(delegate);
    }

    void startScan(const BTUUID& serviceUuid) override
    {
        radio_.request("startScan");
        {
            std::lock_guard guard(radio_.mutex_);
            radio_.scanningFor_ = serviceUuid;
        }
        radio_.post([this] {
            if (auto target = delegate()) {
                target->platformRadioStateChanged(*this, true, BTPlatformActivationResult::on);
            }
        });
        // Queued behind the state report, so the delegate hears that the radio is on before it
        // hears of a peripheral.
        radio_.advertiseAgain();
    }
    void stopScan() override
    {
        radio_.request("stopScan");
        {
            std::lock_guard guard(radio_.mutex_);
            // Cleared before the report is queued: a discovery task still waiting finds no scan
            // and reports nothing.
            radio_.scanningFor_.reset();
        }
        radio_.post([this] {
            if (auto target = delegate()) {
                target->platformRadioStateChanged(*this, false, BTPlatformActivationResult::off);
            }
        });
    }
    void connect(const BTPeripheralPtr& peripheral) override
    {
        radio_.request("connect");
        Report answer;
        {
            std::lock_guard guard(radio_.mutex_);
            answer = radio_.nextConnect_;
            // The chosen answer serves one connect; the next one is answered normally unless set
            // again.
            radio_.nextConnect_ = Report::answer;
        }
        // The link comes up when this task runs, not when connect is called, so a dropped or held
        // answer leaves it as it was. The value count restarts here: after a reconnect the first
        // value is number 1 again, and faults set for value 1 apply once more.
        auto connected = [this, peripheral] {
            {
                std::lock_guard guard(radio_.mutex_);
                radio_.linkUp_ = true;
                radio_.carried_ = 0;
            }
            if (auto target = delegate()) {
                target->platformConnectedToPeripheral(*this, peripheral);
            }
        };
        switch (answer) {
        case Report::drop:
            return;
        case Report::hold: {
            std::lock_guard guard(radio_.mutex_);
            radio_.held_.push_back(connected);
            return;
        }
        case Report::duplicate:
            radio_.post(connected);
            radio_.post(connected);
            return;
        // A connect has no failure report, so fail connects just as answer does.
        case Report::answer:
        case Report::fail:
            radio_.post(connected);
            return;
        }
    }
    void disconnect(const BTPeripheralPtr& peripheral) override
    {
        radio_.request("disconnect");
        {
            std::lock_guard guard(radio_.mutex_);
            // The link goes down at once, ahead of the report. Reads and writes already queued
            // then find it down and end without any report.
            radio_.linkUp_ = false;
        }
        auto answer = [this, peripheral] {
            if (auto target = delegate()) {
                target->platformDisconnectedFromPeripheral(*this, peripheral, std::nullopt);
            }
        };
        std::lock_guard guard(radio_.mutex_);
        if (radio_.holdDisconnect_) {
            radio_.holdDisconnect_ = false;
            radio_.held_.push_back(answer);
        } else {
            radio_.post(answer);
        }
    }
    void discoverServices(const BTPeripheralPtr& peripheral) override
    {
        radio_.request("discoverServices");
        bool hold = false;
        {
            std::lock_guard guard(radio_.mutex_);
            hold = radio_.holdServices_;
            // Holding is decided at request time and used up by this request.
            radio_.holdServices_ = false;
        }
        auto answer = [this, peripheral] {
            std::optional<Publication> published;
            bool fail = false;
            int extra = 0;
            {
                // Read when the answer runs, so settings changed while the report was held still
                // count, as does a publication withdrawn meanwhile.
                std::lock_guard guard(radio_.mutex_);
                published = radio_.published_;
                fail = radio_.failServices_;
                extra = radio_.extraServices_;
            }
            auto target = delegate();
            if (!target) {
                return;
            }
            if (fail || !published) {
                target->platformFailedToDiscoverServices(*this, peripheral, std::string("no services"));
                return;
            }
            std::vector<BTServicePtr> services;
            // One service more than extra, all with the same UUID: extra 0 gives one, extra 2
            // gives three, and -1 gives an empty list.
            for (int i = 0; i <= extra; ++i) {
                auto service = std::make_shared<BTService>(published->service);
                service->peripheral = peripheral;
                services.push_back(service);
            }
            {
                std::lock_guard guard(radio_.mutex_);
                radio_.discovered_ = services;
            }
            // Set before the call-back, which passes only the peripheral; the delegate finds the
            // services there.
            peripheral->services = services;
            target->platformDiscoveredServices(*this, peripheral);
        };
        if (hold) {
            std::lock_guard guard(radio_.mutex_);
            radio_.held_.push_back(answer);
        } else {
            radio_.post(answer);
        }
    }
    void discoverCharacteristics(const BTPeripheralPtr& peripheral, const BTServicePtr& service) override
    {
        radio_.request("discoverCharacteristics");
        radio_.post([this, peripheral, service] {
            std::optional<Publication> published;
            bool fail = false;
            std::optional<BTUUID> missing;
            {
                std::lock_guard guard(radio_.mutex_);
                published = radio_.published_;
                fail = radio_.failCharacteristics_;
                missing = radio_.missing_;
            }
            auto target = delegate();
            if (!target) {
                return;
            }
            if (fail || !published) {
                target->platformFailedToDiscoverCharacteristicsForService(*this, peripheral, service,
                                                                         std::string("no characteristics"));
                return;
            }
            std::vector<BTCharacteristicPtr> characteristics;
            for (const auto* list : {&published->readable, &published->writable}) {
                for (const auto& uuid : *list) {
                    // An empty missing equals no UUID, so then nothing is left out. A set one is
                    // left out of both lists, and a UUID published as readable and writable
                    // otherwise appears twice.
                    if (uuid != missing) {
                        characteristics.push_back(std::make_shared<BTCharacteristic>(uuid));
                    }
                }
            }
            service->characteristics = characteristics;
            target->platformDiscoveredCharacteristicsForService(*this, peripheral, service);
        });
    }
    // Runs the whole read in one task: link check, the peripheral's answer, the trip through the
    // air, then the report. With the link down it ends silently.
    void readValue(const BTPeripheralPtr& peripheral, const BTCharacteristicPtr& characteristic) override
    {
        radio_.request("readValue");
        const BTUUID uuid = characteristic->uuid;
        radio_.post([this, peripheral, characteristic, uuid] {
            std::function<BytesPtr()> override;
            {
                std::lock_guard guard(radio_.mutex_);
                if (!radio_.linkUp_) {
                    return;
                }
                override = radio_.readAnswer_;
            }
            BytesPtr value;
            // A set read answer replaces the peripheral side entirely; its delegate is not asked.
            if (override) {
                value = override();
            } else if (auto side = radio_.peripheralDelegate()) {
                value = side->platformReceivedReadRequest(*radio_.peripheralFace(), radio_.central(),
                                                          std::make_shared<BTCharacteristic>(uuid));
            }
            auto target = delegate();
            if (!target) {
                return;
            }
            // Checked before carry, so a read without a value is reported as failed and takes no
            // number.
            if (!value) {
                target->platformFailedToReadCharacteristicValue(*this, peripheral, characteristic,
                                                                std::string("nothing to read"));
                return;
            }
            // carry may change a byte in place, and the clone keeps that change out of the bytes
            // the peripheral side holds.
            value = value->clone();
            std::int64_t number = 0;
            if (!radio_.carry(value, number)) {
                radio_.cut(peripheral);
                return;
            }
            radio_.report(
                number, [this, target, peripheral, characteristic, value] {
                    target->platformDidReadCharacteristicValue(*this, peripheral, characteristic, value);
                },
                [this, target, peripheral, characteristic] {
                    target->platformFailedToReadCharacteristicValue(*this, peripheral, characteristic,
                                                                    std::string("read failed"));
                });
        });
    }
    // Carries the value before the peripheral sees it, so a changed byte arrives changed and a cut
    // link delivers nothing. The report settings touch only what the central hears: with fail set
    // for value 2, the peripheral receives the second value and the central is told that the write
    // failed.
    void writeValue(const BTPeripheralPtr& peripheral, const BTCharacteristicPtr& characteristic,
                    const BytesPtr& value) override
    {
        radio_.request("writeValue");
        const BTUUID uuid = characteristic->uuid;
        // Copied at the call, so the caller's later changes to its buffer do not travel.
        auto sent = value ? value->clone() : Platform::Factory().bytesFactory()->emptyBytes(0);
        radio_.post([this, peripheral, characteristic, uuid, sent] {
            {
                std::lock_guard guard(radio_.mutex_);
                if (!radio_.linkUp_) {
                    return;
                }
            }
            std::int64_t number = 0;
            if (!radio_.carry(sent, number)) {
                radio_.cut(peripheral);
                return;
            }
            if (auto side = radio_.peripheralDelegate()) {
                side->platformReceivedWriteRequest(*radio_.peripheralFace(), radio_.central(),
                                                   std::make_shared<BTCharacteristic>(uuid), sent);
            }
            auto target = delegate();
            if (!target) {
                return;
            }
            radio_.report(
                number, [this, target, peripheral, characteristic] {
                    target->platformDidWriteCharacteristicValue(*this, peripheral, characteristic);
                },
                [this, target, peripheral, characteristic] {
                    target->platformFailedToWriteCharacteristicValue(*this, peripheral, characteristic,
                                                                     std::string("write failed"));
                });
        });
    }

private:
    LoopbackRadio& radio_;
};

// The peripheral manager's view of the radio. It keeps one publication, which a new
// beginAdvertising replaces, and its calls are not among the recorded requests.
class LoopbackRadio::PeripheralFace : public BTPeripheralManagerPlatform {
public:
    explicit PeripheralFace(LoopbackRadio& radio) : radio_(radio) {}

    std::shared_ptr<BTPeripheralManagerPlatformDelegate> delegate() const override
    {
        return radio_.peripheralDelegate();
    }
    void setDelegate(std::shared_ptr<BTPeripheralManagerPlatformDelegate> delegate) override
    {
        std::lock_guard guard(radio_.mutex_);
        radio_.peripheralDelegate_ = std::move(delegate);
    }
    void beginAdvertising(const std::string& serviceName, const BTUUID& serviceUuid,
                          const std::vector<BTUUID>& readable, const std::vector<BTUUID>& writable) override
    {
        {
            std::lock_guard guard(radio_.mutex_);
            // Visible to scans and discovery at once, but not announced: a scan that already
            // looked and found nothing needs advertiseAgain.
            radio_.published_ = Publication{serviceUuid, readable, writable, serviceName};
        }
        radio_.post([this] {
            if (auto target = delegate()) {
                target->platformRadioStateChanged(*this, true, BTPlatformActivationResult::on);
            }
        });
    }
    void endAdvertising() override
    {
        {
            std::lock_guard guard(radio_.mutex_);
            // Later discoveries fail for want of a publication. The link is left alone, so reads
            // and writes on it still reach the delegate.
            radio_.published_.reset();
        }
        radio_.post([this] {
            if (auto target = delegate()) {
                target->platformRadioStateChanged(*this, false, BTPlatformActivationResult::off);
            }
        });
    }

private:
    LoopbackRadio& radio_;
};

LoopbackRadio::LoopbackRadio(std::int64_t centralLength)
    : centralUuid_(boost::uuids::random_generator()()), peripheralUuid_(boost::uuids::random_generator()()),
      centralLength_(centralLength), centralFace_(std::make_shared<CentralFace>(*this)),
      peripheralFace_(std::make_shared<PeripheralFace>(*this)),
      queue_(Platform::Factory().makeWorkQueue("radio", 1))
{
}

LoopbackRadio::~LoopbackRadio()
{
    // Tasks use this and the faces, so they must be over before the members go.
    queue_->shutdownAndWait();
}

std::shared_ptr<BTCentralManagerPlatform> LoopbackRadio::centralFace() const
{
    return centralFace_;
}

std::shared_ptr<BTPeripheralManagerPlatform> LoopbackRadio::peripheralFace() const
{
    return peripheralFace_;
}

// Makes a new object for each request, always with the same UUID and length, so the peripheral
// side can match requests by UUID but not by pointer.
BTCentralPtr LoopbackRadio::central() const
{
    return std::make_shared<LoopbackCentral>(centralUuid_, centralLength_);
}

std::shared_ptr<BTCentralManagerPlatformDelegate> LoopbackRadio::centralDelegate() const
{
    std::lock_guard guard(mutex_);
    return centralDelegate_;
}

std::shared_ptr<BTPeripheralManagerPlatformDelegate> LoopbackRadio::peripheralDelegate() const
{
    std::lock_guard guard(mutex_);
    return peripheralDelegate_;
}

// Reads the latency when the task starts, so a change also applies to tasks already waiting. The
// delays add up on the serial queue: with 20 ms, the third of three tasks starts after at least 60
// ms. Neither the sleep nor the task runs under the lock.
void LoopbackRadio::post(std::function<void()> task)
{
    queue_->perform([this, task = std::move(task)] {
        std::chrono::milliseconds latency;
        {
            std::lock_guard guard(mutex_);
            latency = latency_;
        }
        if (latency.count() > 0) {
            // The air's delay, on the radio's own thread.
            std::this_thread::sleep_for(latency);
        }
        task();
    });
}

void LoopbackRadio::request(const std::string& what)
{
    std::lock_guard guard(mutex_);
    requests_.push_back(what);
}

void LoopbackRadio::advertiseAgain()
{
    post([this] {
        std::optional<Publication> published;
        {
            std::lock_guard guard(mutex_);
            // Judged when the task runs: the scan must still be on and ask for the very service
            // published.
            if (!scanningFor_ || !published_ || published_->service != *scanningFor_) {
                return;
            }
            published = published_;
        }
        if (auto target = centralDelegate()) {
            target->platformDiscoveredPeripheral(*centralFace_, std::make_shared<BTPeripheral>(peripheralUuid_), -50.0,
                                                 published->name);
        }
    });
}

// Takes the held reports out under the lock and posts them in the order they were held, behind
// whatever is already queued. A second call finds nothing to release.
void LoopbackRadio::releaseHeldReports()
{
    std::vector<std::function<void()>> held;
    {
        std::lock_guard guard(mutex_);
        held.swap(held_);
    }
    for (auto& report : held) {
        post(std::move(report));
    }
}

// Held reports are not on the queue, so draining does not run them; release them first.
bool LoopbackRadio::drain() const
{
    return drainQueues({queue_});
}

// Numbers a value and applies the faults set for that number. With cutAfter_ at 3, values 1 to 3
// pass; the fourth is counted, takes the link down and returns false. The byte is changed in
// place, so callers hand in a clone of their own.
bool LoopbackRadio::carry(const BytesPtr& value, std::int64_t& number)
{
    std::lock_guard guard(mutex_);
    number = ++carried_;
    if (cutAfter_ && number > *cutAfter_) {
        linkUp_ = false;
        return false;
    }
    auto changed = changedBytes_.find(number);
    if (changed != changedBytes_.end()) {
        if (auto byte = value->at(changed->second)) {
            value->setAt(changed->second, static_cast<std::uint8_t>(*byte ^ 0x01));
        }
    }
    return true;
}

// The lost value gets no report of its own; the disconnection with its error is all the central
// hears. carry has already marked the link down.
void LoopbackRadio::cut(const BTPeripheralPtr& peripheral)
{
    if (auto target = centralDelegate()) {
        target->platformDisconnectedFromPeripheral(*centralFace_, peripheral, std::string("link lost"));
    }
}

// Decides what the central hears about a value already carried. It runs inside the caller's task,
// so an answer given at once costs no second latency. The entry for a number stays, and applies
// again when the count restarts.
void LoopbackRadio::report(std::int64_t number, const std::function<void()>& answer,
                           const std::function<void()>& failure)
{
    Report how = Report::answer;
    {
        std::lock_guard guard(mutex_);
        auto found = valueReports_.find(number);
        if (found != valueReports_.end()) {
            how = found->second;
        }
        if (how == Report::hold) {
            // Only the success report is kept, so a held value succeeds once released.
            held_.push_back(answer);
            return;
        }
    }
    // Runs without the lock, since a delegate may answer with a new request that takes it. Hold
    // has already returned above.
    switch (how) {
    case Report::drop:
    case Report::hold:
        return;
    case Report::duplicate:
        answer();
        answer();
        return;
    case Report::fail:
        failure();
        return;
    case Report::answer:
        answer();
        return;
    }
}

void LoopbackRadio::setLatency(std::chrono::milliseconds latency)
{
    std::lock_guard guard(mutex_);
    latency_ = latency;
}

// Lasts for one connect; a second call before that connect replaces the first.
void LoopbackRadio::setNextConnectAnswer(Report report)
{
    std::lock_guard guard(mutex_);
    nextConnect_ = report;
}

void LoopbackRadio::setValueReport(std::int64_t n, Report report)
{
    std::lock_guard guard(mutex_);
    valueReports_[n] = report;
}

// Keeps one index for each value number, so a second call for the same n moves the change to
// another byte.
void LoopbackRadio::changeByteOfValue(std::int64_t n, std::int64_t index)
{
    std::lock_guard guard(mutex_);
    changedBytes_[n] = index;
}

// Counts from the last connection and stays set across reconnects; 0 loses the very first value,
// nullopt lifts the limit.
void LoopbackRadio::cutLinkAfter(std::optional<std::int64_t> values)
{
    std::lock_guard guard(mutex_);
    cutAfter_ = values;
}

// Stays in force until switched off, unlike the hold settings below, which end with the next
// request.
void LoopbackRadio::setFailServiceDiscovery(bool fail)
{
    std::lock_guard guard(mutex_);
    failServices_ = fail;
}

void LoopbackRadio::holdNextServiceDiscovery()
{
    std::lock_guard guard(mutex_);
    holdServices_ = true;
}

// Holds only the report; the link itself still goes down when disconnect is called.
void LoopbackRadio::holdNextDisconnect()
{
    std::lock_guard guard(mutex_);
    holdDisconnect_ = true;
}

void LoopbackRadio::setFailCharacteristicDiscovery(bool fail)
{
    std::lock_guard guard(mutex_);
    failCharacteristics_ = fail;
}

void LoopbackRadio::setMissingCharacteristic(std::optional<BTUUID> uuid)
{
    std::lock_guard guard(mutex_);
    missing_ = uuid;
}

void LoopbackRadio::setExtraTargetServices(int count)
{
    std::lock_guard guard(mutex_);
    extraServices_ = count;
}

// An empty function hands reads back to the peripheral delegate.
void LoopbackRadio::setReadAnswer(std::function<BytesPtr()> answer)
{
    std::lock_guard guard(mutex_);
    readAnswer_ = std::move(answer);
}

// Includes the value lost to a cut: with cutLinkAfter(3) the count stands at 4 afterwards.
std::int64_t LoopbackRadio::valuesCarried() const
{
    std::lock_guard guard(mutex_);
    return carried_;
}

// Lists the central's calls in the order made, including those whose answer was dropped or held.
std::vector<std::string> LoopbackRadio::centralRequests() const
{
    std::lock_guard guard(mutex_);
    return requests_;
}

// Gives the services of the last successful discovery; a failed one leaves them in place.
std::vector<BTServicePtr> LoopbackRadio::discoveredServices() const
{
    std::lock_guard guard(mutex_);
    return discovered_;
}

} // namespace VelmorTest
