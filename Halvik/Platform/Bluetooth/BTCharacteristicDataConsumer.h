#pragma once
// BTCharacteristicDataConsumer: the receiving side of one blob transfer
// over one characteristic (the wire format and its limits are described
// with BTCharacteristicDataProvider). The owner hands it every value
// received and reads state afterwards; on complete it compares
// actualChecksum (the 4 characters after the end marker, absent when their
// count differs) with expectedChecksum (computed over what arrived) itself,
// since the consumer passes no verdict. Without an end marker every value
// completes a blob on its own. It keeps what arrives without a bound: owners
// that face a peer impose their size limit with wouldGrowBeyond().
//
// No lock: the owner feeds it from one call path at a time.

#include "Halvik/Platform/Bluetooth/BTClock.h"
#include "Halvik/Platform/Bluetooth/BTModel.h"
#include "Halvik/Util/Bytes.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Halvik {

enum class BTCharacteristicDataConsumerState : int { waiting = 0, reading = 1, complete = 2 };

class BTCharacteristicDataConsumer {
public:
    BTCharacteristicDataConsumer(BTPeripheralPtr peripheral, BTCharacteristicPtr characteristic, BytesPtr bomMarker,
                                 BytesPtr eomMarker, BTClock clock = btSystemClock());

    void updateCharacteristic(const BytesPtr& value);
    // The collected blob when complete; otherwise a new empty buffer.
    BytesPtr completeBytes() const;
    // Whether taking the value would leave more than limit bytes collected.
    bool wouldGrowBeyond(const Bytes& value, std::int64_t limit) const;

    BTPeripheralPtr peripheral;
    BTCharacteristicPtr characteristic;
    BytesPtr bytesSoFar;
    // Read by the owner only.
    bool cancelled = false;
    std::optional<std::string> actualChecksum;
    std::optional<std::string> expectedChecksum;
    BTCharacteristicDataConsumerState state = BTCharacteristicDataConsumerState::waiting;
    BytesPtr bomMarker;
    BytesPtr eomMarker;
    Date debugTimestampBOM;
    Date debugTimestampEOM;
    Date lastActivity;

private:
    enum class Kind { single, end, begin, data };
    Kind kindOf(const Bytes& value) const;

    BTClock clock_;
};

using BTCharacteristicDataConsumerPtr = std::shared_ptr<BTCharacteristicDataConsumer>;

} // namespace Halvik
