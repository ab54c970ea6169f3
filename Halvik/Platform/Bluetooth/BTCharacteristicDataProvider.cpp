#include "Halvik/Platform/Bluetooth/BTCharacteristicDataProvider.h"

#include "Halvik/Platform/Platform.h"

#include <algorithm>

namespace Halvik {

BTCharacteristicDataProvider::BTCharacteristicDataProvider(BTPeripheralPtr peripheral,
                                                           BTCharacteristicPtr characteristic, BytesPtr bomMarker,
                                                           BytesPtr eomMarker, BytesPtr bytesToWrite, BTClock clock)
    : peripheral(std::move(peripheral)), characteristic(std::move(characteristic)),
      bytesToWrite(std::move(bytesToWrite)), bomMarker(std::move(bomMarker)), eomMarker(std::move(eomMarker)),
      clock_(std::move(clock))
{
    debugTimestampBOM = debugTimestampEOM = lastActivity = clock_();
}

BytesPtr BTCharacteristicDataProvider::getNextBytes()
{
    lastActivity = clock_();
    if (state == BTCharacteristicDataProviderState::complete) {
        return nullptr;
    }
    state = BTCharacteristicDataProviderState::writing;
    if (!bomMarker) {
        state = BTCharacteristicDataProviderState::complete;
        return bytesToWrite ? bytesToWrite : Platform::Factory().bytesFactory()->emptyBytes(0);
    }
    if (bomNeedsToBeWritten) {
        bomNeedsToBeWritten = false;
        debugTimestampBOM = clock_();
        return bomMarker;
    }
    if (eomNeedsToBeWritten) {
        return endValue();
    }
    const std::int64_t length = bytesToWrite ? bytesToWrite->count() : 0;
    if (indexSoFar < length) {
        // A size below one byte would never reach the end.
        const std::int64_t n = std::min(std::max<std::int64_t>(_chunkSize, 1), length - indexSoFar);
        auto slice = bytesToWrite->subBytes(indexSoFar, indexSoFar + n - 1);
        indexSoFar += n;
        return slice;
    }
    eomNeedsToBeWritten = true;
    return endValue();
}

BytesPtr BTCharacteristicDataProvider::endValue()
{
    if (!eomNeedsToBeWritten) {
        return nullptr;
    }
    eomNeedsToBeWritten = false;
    state = BTCharacteristicDataProviderState::complete;
    if (!eomMarker) {
        return nullptr;
    }
    const auto& factory = Platform::Factory().bytesFactory();
    auto value = factory->emptyBytes(0);
    value->append(*eomMarker);
    if (bytesToWrite) {
        value->append(*factory->fromUTF8String(bytesToWrite->calculateFletcher16Hex()));
    }
    debugTimestampEOM = clock_();
    return value;
}

} // namespace Halvik
