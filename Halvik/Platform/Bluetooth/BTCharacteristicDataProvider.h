#pragma once
// BTCharacteristicDataProvider: the sending side of one blob transfer over
// one characteristic. Its owner asks getNextBytes() for each value it is
// about to transmit: the begin marker, the blob in slices of _chunkSize,
// then the end marker followed by the blob's Fletcher-16 text (4 ASCII hex
// digits). Without a begin marker the whole blob goes as one value; without
// an end marker nothing follows the last slice.
//
// Limits of this wire format, which peers rely on and which therefore stay:
// there is no length, sequence number or escaping, so a data slice that
// happens to begin with a marker breaks framing; Fletcher-16 modulo 255
// only catches accidental errors (0x00 and 0xFF count alike, and about 1 in
// 65025 changes goes unseen) and is no integrity check against a peer.
// Owners therefore choose random markers of at least 8 bytes, neither a
// prefix of the other.
//
// No lock: the owner drives one transfer from one call path at a time, and
// must not change the blob or the markers while it runs (they are kept by
// reference, and single-value mode hands out the blob buffer itself).

#include "Halvik/Platform/Bluetooth/BTClock.h"
#include "Halvik/Platform/Bluetooth/BTModel.h"
#include "Halvik/Util/Bytes.h"

#include <cstdint>

namespace Halvik {

enum class BTCharacteristicDataProviderState : int { waiting = 0, writing = 1, complete = 2 };

class BTCharacteristicDataProvider {
public:
    BTCharacteristicDataProvider(BTPeripheralPtr peripheral, BTCharacteristicPtr characteristic, BytesPtr bomMarker,
                                 BytesPtr eomMarker, BytesPtr bytesToWrite, BTClock clock = btSystemClock());

    // The next value to send, or null once the transfer is complete.
    BytesPtr getNextBytes();

    BTPeripheralPtr peripheral;
    BTCharacteristicPtr characteristic;
    BytesPtr bytesToWrite;
    BytesPtr bomMarker;
    BytesPtr eomMarker;
    bool bomNeedsToBeWritten = true;
    bool eomNeedsToBeWritten = false;
    // Read by the owner only.
    bool cancelled = false;
    std::int64_t indexSoFar = 0;
    std::int64_t _chunkSize = 20;
    Date debugTimestampBOM;
    Date debugTimestampEOM;
    Date lastActivity;
    BTCharacteristicDataProviderState state = BTCharacteristicDataProviderState::waiting;

private:
    BytesPtr endValue();

    BTClock clock_;
};

using BTCharacteristicDataProviderPtr = std::shared_ptr<BTCharacteristicDataProvider>;

} // namespace Halvik
