#pragma once
// StreamCipher: an incremental block cipher. update hands back what the
// cipher releases for the input (whole blocks; an incomplete block waits
// for more input or the end); updateAndBuffer keeps that output in the
// cipher's own buffer instead, and finish() appends the final output to it.
// Single use, by the one caller that made it.

#include "Halvik/Util/Bytes.h"

#include <memory>

namespace Halvik {

class StreamCipher {
public:
    virtual ~StreamCipher() = default;
    virtual BytesPtr update(const Bytes& bytes) = 0;
    virtual void updateAndBuffer(const Bytes& bytes) = 0;
    // The buffer followed by the final output.
    virtual BytesPtr finish() = 0;
};

using StreamCipherPtr = std::shared_ptr<StreamCipher>;

} // namespace Halvik
