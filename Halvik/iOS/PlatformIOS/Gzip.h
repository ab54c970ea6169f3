#pragma once
// The gzip wrapper over zlib used by the byte buffers. Both functions throw
// std::runtime_error carrying zlib's message when the stream is refused;
// safe on any thread (each call owns its zlib stream).

#include "Halvik/Util/Bytes.h"

namespace Halvik::Gzip {

// One gzip member (RFC 1952) at zlib's default level; empty input gives
// empty output.
ByteArray compress(const ByteArray& input);
// Inflates gzip or zlib data, the header kind detected from the data;
// consecutive gzip members are inflated one after the other. Empty input
// gives empty output; truncated or corrupt input throws.
ByteArray decompress(const ByteArray& input);

} // namespace Halvik::Gzip
