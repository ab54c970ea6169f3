// The peripheral role's write path, fed what a hostile central may write:
// any sequence of values on a few characteristics (with both markers,
// without an end marker, the reset one, an unpublished one) from two
// centrals. Nothing may crash, no transfer may outgrow the role's limit,
// and every pair keeps at most one transfer.
#include "Halvik/Platform/Bluetooth/BTPeripheralManager.h"
#include "Halvik/iOS/PlatformIOS/BytesIOS.h"
#include "TestSupport/Fuzz/FuzzTarget.h"

#include <boost/uuid/string_generator.hpp>

#include <cstdlib>
#include <set>

namespace {

using namespace Halvik;

constexpr std::int64_t fuzzLimit = 4096;

BTUUID fuzzUuid(const char* text)
{
    return boost::uuids::string_generator()(text);
}

const BTUUID fuzzService = fuzzUuid("6A1F0000-0000-4000-8000-000000000000");
const BTUUID fuzzCharacteristics[] = {
    fuzzUuid("6A1F0001-0000-4000-8000-000000000000"), // both markers
    fuzzUuid("6A1F0002-0000-4000-8000-000000000000"), // no end marker
    fuzzUuid("6A1F0003-0000-4000-8000-000000000000"), // reset
    fuzzUuid("6A1F0004-0000-4000-8000-000000000000"), // not published
};
const std::string fuzzBom = "\x11\x22\x33\x44\x55\x66\x77\x88";
const std::string fuzzEom = "\x99\xAA\xBB\xCC\xDD\xEE\x12\x34";

BytesPtr fuzzBytes(const std::string& text)
{
    return std::make_shared<BytesIOS>(ByteArray(text.begin(), text.end()));
}

class FuzzRadio : public BTPeripheralManagerPlatform {
public:
    std::shared_ptr<BTPeripheralManagerPlatformDelegate> delegate() const override { return delegate_; }
    void setDelegate(std::shared_ptr<BTPeripheralManagerPlatformDelegate> delegate) override { delegate_ = delegate; }
    void beginAdvertising(const std::string&, const BTUUID&, const std::vector<BTUUID>&,
                          const std::vector<BTUUID>&) override
    {
    }
    void endAdvertising() override {}

    std::shared_ptr<BTPeripheralManagerPlatformDelegate> delegate_;
};

class FuzzOwner : public BTPeripheralManagerDelegate {
public:
    void peripheralManagerRadioBecameInactive(const std::shared_ptr<BTPlatformActivationResultHolder>&) override {}
    BytesPtr bytesToProvide(const std::optional<BTUUID>&, const BTUUID&) override { return fuzzBytes("blob"); }
    BytesPtr bomMarkerForCharacteristic(const BTUUID&) override { return fuzzBytes(fuzzBom); }
    BytesPtr eomMarkerForCharacteristic(const BTUUID& characteristic) override
    {
        return characteristic == fuzzCharacteristics[1] ? nullptr : fuzzBytes(fuzzEom);
    }
};

// A seed: one value on characteristic `which` from central `who`.
void fuzzAppend(std::string& input, int who, int which, const std::string& value)
{
    input.push_back(static_cast<char>((who << 2) | which));
    input.push_back(static_cast<char>(value.size()));
    input += value;
}

} // namespace

std::vector<std::string> velmorFuzzSeeds()
{
    std::string whole, interleaved, oversized;
    fuzzAppend(whole, 0, 0, fuzzBom);
    fuzzAppend(whole, 0, 0, "VelmorDocs");
    fuzzAppend(whole, 0, 0, fuzzEom + "3AC3");
    fuzzAppend(interleaved, 0, 0, fuzzBom);
    fuzzAppend(interleaved, 1, 0, fuzzBom + "xyz");
    fuzzAppend(interleaved, 0, 1, "single");
    fuzzAppend(interleaved, 1, 0, std::string(20, 'a'));
    fuzzAppend(interleaved, 0, 2, "reset");
    fuzzAppend(interleaved, 1, 3, "unpublished");
    fuzzAppend(interleaved, 1, 0, fuzzEom + "ZZZZ");
    fuzzAppend(oversized, 0, 0, fuzzBom);
    for (int i = 0; i < 20; ++i) {
        fuzzAppend(oversized, 0, 0, std::string(250, static_cast<char>(i)));
    }
    return {whole, interleaved, oversized};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // One role for the whole run (its timer is a thread); each input starts
    // from no transfers, as after both centrals wrote the reset characteristic.
    static const auto radio = std::make_shared<FuzzRadio>();
    static const auto owner = std::make_shared<FuzzOwner>();
    // Never destroyed: its timer must not stop after the queues' statics went.
    static BTPeripheralManager& manager = *new BTPeripheralManager(owner, radio, fuzzLimit);
    static const BTCentralPtr centrals[] = {
        std::make_shared<BTCentral>(fuzzUuid("6A1F00C0-0000-4000-8000-000000000000")),
        std::make_shared<BTCentral>(fuzzUuid("6A1F00C1-0000-4000-8000-000000000000"))};
    static const bool started = [] {
        manager.startAdvertisingService("fuzz", fuzzService, {}, {fuzzCharacteristics[0], fuzzCharacteristics[1]},
                                        fuzzCharacteristics[2]);
        return true;
    }();
    (void)started;
    for (const auto& central : centrals) {
        manager.removeConsumersAndProvidersForCentral(central->uuid);
    }
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::uint8_t selector = data[at];
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        at += 2;
        auto value = std::make_shared<BytesIOS>(ByteArray(data + at, data + at + length));
        at += length;
        manager.platformReceivedWriteRequest(*radio, centrals[(selector >> 2) & 1],
                                             std::make_shared<BTCharacteristic>(fuzzCharacteristics[selector & 3]),
                                             value);
        std::set<std::pair<BTUUID, BTUUID>> pairs;
        manager.consumers.forEach([&](const auto& consumer) {
            if (consumer->bytesSoFar && consumer->bytesSoFar->count() > fuzzLimit) {
                std::abort();
            }
            if (!pairs.insert({*consumer->peripheral->uuid, consumer->characteristic->uuid}).second) {
                std::abort();
            }
        });
        if (manager.consumers.count() > 2) {
            std::abort(); // only one published characteristic keeps a transfer open
        }
    }
    return 0;
}
