#pragma once
// BytesFactory: makes new byte buffers. The process's factory is the
// platform factory's bytesFactory, which every helper that makes a buffer
// reads, so a replacement changes what later helpers make. Implementations
// keep no state and may be called from any thread.

#include "Halvik/Util/Bytes.h"

#include <cstdint>
#include <string>

namespace Halvik {

class BytesFactory {
public:
    virtual ~BytesFactory() = default;
    // The text's UTF-8 bytes, without terminator.
    virtual BytesPtr fromUTF8String(const std::string& text) const = 0;
    // That many zero bytes; a negative size gives an empty buffer.
    virtual BytesPtr emptyBytes(std::int64_t size) const = 0;
    BytesPtr emptyBytes() const { return emptyBytes(0); }
    // Pairs of hex digits, either case; empty for any other text.
    virtual BytesPtr fromHex(const std::string& text) const = 0;
    // Base64 with characters outside the alphabet skipped; empty when the
    // rest does not decode.
    virtual BytesPtr fromBase64(const std::string& text) const = 0;
};

using BytesFactoryPtr = std::shared_ptr<BytesFactory>;

} // namespace Halvik
