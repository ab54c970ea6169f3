// The central role fed what a lying peripheral reports: its services and
// characteristics in any number and order (the wanted ones missing, doubled,
// empty), answers to requests never made or made for another
// characteristic, read values of any length with and without the blob
// markers and checksums, no value at all, failures, disconnects and ticks,
// interleaved with the owner's own calls. Nothing may crash, and no blob
// the role hands on may outgrow its limit.
#include "Halvik/Platform/Bluetooth/BTCentralManager.h"
#include "Halvik/Platform/Bluetooth/BTEventBus.h"
#include "Halvik/iOS/PlatformIOS/BytesIOS.h"
#include "TestSupport/Fuzz/FuzzTarget.h"

#include <boost/uuid/string_generator.hpp>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {

using namespace Halvik;

constexpr std::int64_t fuzzLimit = 4096;

BTUUID fuzzUuid(const char* text)
{
    return boost::uuids::string_generator()(text);
}

const BTUUID fuzzService = fuzzUuid("6B2E0000-0000-4000-8000-000000000000");
const BTUUID fuzzOtherService = fuzzUuid("6B2E0F00-0000-4000-8000-000000000000");
// The blob one, a single-value one, the reset one, one nobody asked for.
const BTUUID fuzzCharacteristics[] = {
    fuzzUuid("6B2E0001-0000-4000-8000-000000000000"),
    fuzzUuid("6B2E0002-0000-4000-8000-000000000000"),
    fuzzUuid("6B2E0003-0000-4000-8000-000000000000"),
    fuzzUuid("6B2E0004-0000-4000-8000-000000000000"),
};
const std::string fuzzBom = "\x11\x22\x33\x44\x55\x66\x77\x88";
const std::string fuzzEom = "\x99\xAA\xBB\xCC\xDD\xEE\x12\x34";

BytesPtr fuzzBytes(const std::string& text)
{
    return std::make_shared<BytesIOS>(ByteArray(text.begin(), text.end()));
}

// Answers nothing by itself: the input says what the peripheral reports.
class FuzzCentralRadio : public BTCentralManagerPlatform {
public:
    std::shared_ptr<BTCentralManagerPlatformDelegate> delegate() const override
    {
        std::lock_guard guard(mutex_);
        return delegate_;
    }
    void setDelegate(std::shared_ptr<BTCentralManagerPlatformDelegate> delegate) override
    {
        std::lock_guard guard(mutex_);
        delegate_ = std::move(delegate);
    }
    void startScan(const BTUUID&) override {}
    void stopScan() override {}
    void connect(const BTPeripheralPtr&) override {}
    void disconnect(const BTPeripheralPtr&) override {}
    void discoverServices(const BTPeripheralPtr&) override {}
    void discoverCharacteristics(const BTPeripheralPtr&, const BTServicePtr&) override {}
    void readValue(const BTPeripheralPtr&, const BTCharacteristicPtr&) override {}
    void writeValue(const BTPeripheralPtr&, const BTCharacteristicPtr&, const BytesPtr&) override {}

private:
    mutable std::mutex mutex_;
    std::shared_ptr<BTCentralManagerPlatformDelegate> delegate_;
};

// Reads the input front to back; past its end every read gives 0.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // A length byte, then that many bytes (as many as there are).
    std::string value()
    {
        const std::size_t wanted = byte();
        const std::size_t length = std::min(wanted, size_ - std::min(at_, size_));
        std::string text(reinterpret_cast<const char*>(data_) + at_, length);
        at_ += length;
        return text;
    }
    // A long value: two length bytes.
    std::string longValue()
    {
        const std::size_t wanted = (std::size_t(byte()) << 8) | byte();
        const std::size_t length = std::min(wanted, size_ - std::min(at_, size_));
        std::string text(reinterpret_cast<const char*>(data_) + at_, length);
        at_ += length;
        return text;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

BTCharacteristicPtr fuzzCharacteristic(std::uint8_t selector)
{
    return selector % 5 == 4 ? nullptr : std::make_shared<BTCharacteristic>(fuzzCharacteristics[selector % 5]);
}

// The markers the owner reads a blob with.
std::pair<BytesPtr, BytesPtr> fuzzMarkers(std::uint8_t mode)
{
    switch (mode % 4) {
    case 0:
        return {fuzzBytes(fuzzBom), fuzzBytes(fuzzEom)};
    case 1:
        return {fuzzBytes(fuzzBom), nullptr};
    case 2:
        return {nullptr, fuzzBytes(fuzzEom)};
    default:
        return {fuzzBytes(fuzzBom), fuzzBytes(fuzzBom)};
    }
}

enum Op : std::uint8_t {
    RadioState,
    Connected,
    Services,
    Characteristics,
    DidWrite,
    DidRead,
    DidReadLong,
    DidReadNothing,
    Failed,
    Disconnected,
    Tick,
    ReadBlob,
    OwnerCall,
    Advertised,
    OpCount
};

// A seed: the set-up a truthful peripheral answers, then the reads.
std::string fuzzSetUp(bool withReset)
{
    std::string input;
    input.push_back(static_cast<char>(withReset ? 1 : 0));
    input += {char(RadioState), char(1)};
    input += {char(Connected), char(0)};
    input += {char(Services), char(2), char(0), char(1)};
    input += {char(Characteristics), char(0), char(3), char(0), char(1), char(2)};
    if (withReset) {
        input += {char(DidWrite), char(2)};
    }
    return input;
}

void fuzzRead(std::string& input, std::uint8_t characteristic, const std::string& value)
{
    input += {char(DidRead), char(characteristic), char(value.size())};
    input += value;
}

} // namespace

std::vector<std::string> velmorFuzzSeeds()
{
    std::string blob = fuzzSetUp(true);
    blob += {char(ReadBlob), char(0)};
    fuzzRead(blob, 0, fuzzBom);
    fuzzRead(blob, 0, "VelmorDocs");
    fuzzRead(blob, 0, fuzzEom + "3AC3");

    std::string lying = fuzzSetUp(false);
    lying += {char(ReadBlob), char(0)};
    fuzzRead(lying, 0, fuzzBom);
    for (int i = 0; i < 6; ++i) {
        lying += {char(DidReadLong), char(0), char(0x03), char(0x00)};
        lying += std::string(0x300, static_cast<char>('a' + i));
    }
    fuzzRead(lying, 3, "unasked");
    fuzzRead(lying, 0, fuzzEom);
    lying += {char(DidReadNothing), char(0)};

    std::string doubled;
    doubled.push_back(0);
    doubled += {char(RadioState), char(1), char(Connected), char(0)};
    doubled += {char(Services), char(4), char(0), char(0), char(2), char(1)};
    doubled += {char(Characteristics), char(1), char(6), char(4), char(0), char(0), char(1), char(3), char(1)};
    doubled += {char(ReadBlob), char(3), char(OwnerCall), char(0)};
    fuzzRead(doubled, 0, fuzzBom + "head");
    doubled += {char(Tick), char(40), char(Disconnected), char(1)};

    return {blob, lying, doubled};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Blobs the role hands on are checked as they are delivered (on the
    // central's event queue); one subscription for the run.
    static const bool subscribed = [] {
        // The dispatcher keeps it for the run.
        BTEventBus::centralDidReadCharacteristicBlob()->subscribe(
            [](const std::shared_ptr<BTCentralDidReadCharacteristicBlob>& event) {
                if (event && event->value && event->value->count() > fuzzLimit) {
                    std::abort();
                }
            });
        return true;
    }();
    (void)subscribed;

    FuzzInput input(data, size);
    const auto radio = std::make_shared<FuzzCentralRadio>();
    auto seconds = std::make_shared<std::atomic<double>>(1'000'000.0);
    const auto manager = std::make_shared<BTCentralManager>(
        radio, fuzzLimit, [seconds] { return Date::fromTimeIntervalSince1970(seconds->load()); });
    const auto target = std::make_shared<BTPeripheral>(fuzzUuid("6B2E00D0-0000-4000-8000-000000000000"));
    const auto stranger = std::make_shared<BTPeripheral>(fuzzUuid("6B2E00D1-0000-4000-8000-000000000000"));
    const bool withReset = input.byte() & 1;
    const std::vector<BTUUID> wanted{fuzzCharacteristics[0], fuzzCharacteristics[1]};
    const std::optional<BTUUID> reset = withReset ? std::optional<BTUUID>(fuzzCharacteristics[2]) : std::nullopt;
    manager->connectToPeripheral(target, fuzzService, wanted, reset);

    BTCentralManagerPlatform& platform = *radio;
    BTCentralManagerPlatformDelegate& delegate = *manager;
    while (!input.done()) {
        const std::uint8_t op = input.byte() % OpCount;
        const std::uint8_t argument = input.byte();
        const BTPeripheralPtr& peripheral = argument & 0x80 ? stranger : target;
        const BTCentralManagerPlatformDelegate::Error error
            = argument & 0x40 ? std::optional<std::string>("lie") : std::nullopt;
        switch (op) {
        case RadioState:
            delegate.platformRadioStateChanged(platform, argument & 1,
                                               btPlatformActivationResult(argument % 6).value_or(
                                                   BTPlatformActivationResult::on));
            break;
        case Connected:
            delegate.platformConnectedToPeripheral(platform, peripheral);
            break;
        case Services: {
            // The peripheral's own record of its services, as a platform
            // fills it before it reports.
            std::vector<BTServicePtr> services;
            for (std::uint8_t n = argument % 9; n > 0; --n) {
                const std::uint8_t which = input.byte() % 3;
                services.push_back(which == 2 ? nullptr
                                              : std::make_shared<BTService>(which ? fuzzOtherService : fuzzService));
            }
            peripheral->services = services;
            if (argument & 0x20) {
                delegate.platformFailedToDiscoverServices(platform, peripheral, error);
            } else {
                delegate.platformDiscoveredServices(platform, peripheral);
            }
            break;
        }
        case Characteristics: {
            const auto service = argument & 0x10 ? nullptr : std::make_shared<BTService>(
                                     argument & 0x08 ? fuzzOtherService : fuzzService);
            const std::uint8_t count = input.byte();
            if (service && count & 0x80) {
                service->characteristics = std::nullopt;
            } else if (service) {
                for (std::uint8_t n = count % 9; n > 0; --n) {
                    service->characteristics->push_back(fuzzCharacteristic(input.byte()));
                }
            }
            if (argument & 0x20) {
                delegate.platformFailedToDiscoverCharacteristicsForService(platform, peripheral, service, error);
            } else {
                delegate.platformDiscoveredCharacteristicsForService(platform, peripheral, service);
            }
            break;
        }
        case DidWrite:
            delegate.platformDidWriteCharacteristicValue(platform, peripheral, fuzzCharacteristic(argument));
            break;
        case DidRead:
            delegate.platformDidReadCharacteristicValue(platform, peripheral, fuzzCharacteristic(argument),
                                                        fuzzBytes(input.value()));
            break;
        case DidReadLong:
            delegate.platformDidReadCharacteristicValue(platform, peripheral, fuzzCharacteristic(argument),
                                                        fuzzBytes(input.longValue()));
            break;
        case DidReadNothing:
            delegate.platformDidReadCharacteristicValue(platform, peripheral, fuzzCharacteristic(argument), nullptr);
            break;
        case Failed:
            if (argument & 0x20) {
                delegate.platformFailedToWriteCharacteristicValue(platform, peripheral, fuzzCharacteristic(argument),
                                                                  error);
            } else {
                delegate.platformFailedToReadCharacteristicValue(platform, peripheral, fuzzCharacteristic(argument),
                                                                 error);
            }
            break;
        case Disconnected:
            delegate.platformDisconnectedFromPeripheral(platform, peripheral, error);
            break;
        case Advertised: {
            const std::string name = input.value();
            delegate.platformDiscoveredPeripheral(platform, peripheral,
                                                  argument & 0x20 ? std::optional<double>(-argument) : std::nullopt,
                                                  argument & 0x10 ? std::optional<std::string>(name) : std::nullopt);
            break;
        }
        case Tick:
            seconds->store(seconds->load() + (argument & 0x3F) * 0.25);
            manager->timer().fire();
            break;
        case ReadBlob: {
            // The owner starts a read or write only with none outstanding: a
            // second one is its own error, not the peripheral's.
            if (manager->readOrWriteWatchdog.isArmed()) {
                break;
            }
            const auto [bom, eom] = fuzzMarkers(argument);
            manager->readCharacteristicBlob(fuzzCharacteristic((argument >> 2) & 3), bom, eom);
            break;
        }
        case OwnerCall:
            if ((argument % 6 == 0 || argument % 6 == 2) && manager->readOrWriteWatchdog.isArmed()) {
                break;
            }
            switch (argument % 6) {
            case 0:
                manager->readCharacteristic(fuzzCharacteristic(argument >> 3));
                break;
            case 1:
                manager->cancelReadCharacteristicBlob();
                break;
            case 2: {
                const auto [bom, eom] = fuzzMarkers(argument >> 3);
                manager->writeCharacteristicBlob(fuzzCharacteristic(0), fuzzBytes(std::string(300, 'w')), bom, eom);
                break;
            }
            case 3:
                manager->disconnectFromPeripheral(argument >> 3);
                break;
            case 4:
                manager->connectToPeripheral(peripheral, fuzzService, wanted, reset);
                break;
            default:
                manager->cleanupAndDisconnectRadioFromPeripheral(peripheral);
                break;
            }
            break;
        }
    }
    // Whatever the peripheral said, no transfer may be left waiting for an
    // answer that no watchdog awaits: once every watchdog has run out, a
    // role still connected takes a new blob read.
    for (int i = 0; i < 4; ++i) {
        seconds->store(seconds->load() + 30.0);
        manager->timer().fire();
    }
    if (manager->peripheralState() == BTCentralManagerState::connected && !manager->readOrWriteWatchdog.isArmed()) {
        const auto [bom, eom] = fuzzMarkers(0);
        if (!manager->readCharacteristicBlob(fuzzCharacteristic(0), bom, eom)) {
            std::abort();
        }
    }
    return 0;
}
