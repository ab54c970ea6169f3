#include "Halvik/Platform/Bluetooth/BTCharacteristicDataConsumer.h"

#include "Halvik/Platform/Platform.h"

namespace Halvik {

BTCharacteristicDataConsumer::BTCharacteristicDataConsumer(BTPeripheralPtr peripheral,
                                                           BTCharacteristicPtr characteristic, BytesPtr bomMarker,
                                                           BytesPtr eomMarker, BTClock clock)
    : peripheral(std::move(peripheral)), characteristic(std::move(characteristic)),
      bytesSoFar(Platform::Factory().bytesFactory()->emptyBytes(0)), bomMarker(std::move(bomMarker)),
      eomMarker(std::move(eomMarker)), clock_(std::move(clock))
{
    debugTimestampBOM = debugTimestampEOM = lastActivity = clock_();
}

BTCharacteristicDataConsumer::Kind BTCharacteristicDataConsumer::kindOf(const Bytes& value) const
{
    // The end test comes first: with equal markers every marker value ends.
    if (!eomMarker) {
        return Kind::single;
    }
    if (value.startsWith(*eomMarker)) {
        return Kind::end;
    }
    if (bomMarker && value.startsWith(*bomMarker)) {
        return Kind::begin;
    }
    return Kind::data;
}

void BTCharacteristicDataConsumer::updateCharacteristic(const BytesPtr& value)
{
    lastActivity = clock_();
    state = BTCharacteristicDataConsumerState::reading;
    const auto& factory = Platform::Factory().bytesFactory();
    const BytesPtr received = value ? value : factory->emptyBytes(0);
    switch (kindOf(*received)) {
    case Kind::single:
        bytesSoFar = received;
        state = BTCharacteristicDataConsumerState::complete;
        return;
    case Kind::end: {
        const auto markerLength = eomMarker->count();
        const auto tail = received->subBytes(markerLength, received->count() - 1);
        actualChecksum = tail->count() == 4 ? std::optional<std::string>(tail->toString()) : std::nullopt;
        expectedChecksum = bytesSoFar ? bytesSoFar->calculateFletcher16Hex() : std::string("0000");
        debugTimestampEOM = clock_();
        state = BTCharacteristicDataConsumerState::complete;
        return;
    }
    case Kind::begin:
        bytesSoFar = factory->emptyBytes(0);
        debugTimestampBOM = clock_();
        return;
    case Kind::data:
        if (received->count() > 0) {
            if (!bytesSoFar) {
                bytesSoFar = factory->emptyBytes(0);
            }
            bytesSoFar->append(*received);
        }
        return;
    }
}

BytesPtr BTCharacteristicDataConsumer::completeBytes() const
{
    if (state == BTCharacteristicDataConsumerState::complete && bytesSoFar) {
        return bytesSoFar;
    }
    return Platform::Factory().bytesFactory()->emptyBytes(0);
}

bool BTCharacteristicDataConsumer::wouldGrowBeyond(const Bytes& value, std::int64_t limit) const
{
    switch (kindOf(value)) {
    case Kind::single:
        return value.count() > limit;
    case Kind::data:
        return (bytesSoFar ? bytesSoFar->count() : 0) + value.count() > limit;
    case Kind::end:
    case Kind::begin:
        return false;
    }
    return false;
}

} // namespace Halvik
